// The eleven pet drawings. Each is a 64 by 64 picture with the pet standing
// on the bottom edge; the pages animate the body group (class "b"), blink
// and close the eyes group ("e") and widen the mouth ("m"). The wardrobe's
// slot anchors are tied to where these heads, faces, necks and backs sit.
import type { SpeciesId } from './pet-kinds';

const open = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">';
const close = '</svg>';

function drawing(body: string): string {
  return `${open}<g class="b">${body}</g>${close}`;
}

const clay = drawing(
  '<path d="M44 55 C57 55 59 42 52 35" fill="none" stroke="#E08A3C" stroke-width="5" stroke-linecap="round"/>' +
    '<ellipse cx="32" cy="50" rx="14" ry="10" fill="#F2A65A"/>' +
    '<ellipse cx="32" cy="52" rx="8" ry="6.5" fill="#FCE3C4"/>' +
    '<ellipse cx="25" cy="59" rx="4.5" ry="2.6" fill="#E8964A"/>' +
    '<ellipse cx="39" cy="59" rx="4.5" ry="2.6" fill="#E8964A"/>' +
    '<path d="M20 27 L21 12.5 L29.5 20 Z" fill="#F2A65A"/>' +
    '<path d="M44 27 L43 12.5 L34.5 20 Z" fill="#F2A65A"/>' +
    '<path d="M22.2 23.5 L22.6 16 L27 20.2 Z" fill="#F6B8A8"/>' +
    '<path d="M41.8 23.5 L41.4 16 L37 20.2 Z" fill="#F6B8A8"/>' +
    '<ellipse cx="32" cy="30" rx="13" ry="12" fill="#F2A65A"/>' +
    '<path d="M29 19.5 L29.8 23.5 M32 18.6 V23.5 M35 19.5 L34.2 23.5" stroke="#D9823B" stroke-width="1.6" stroke-linecap="round"/>' +
    '<ellipse cx="32" cy="36.5" rx="5.8" ry="4.2" fill="#FCE3C4"/>' +
    '<path d="M25 36 L18.5 35 M25 37.6 L19 38.6 M39 36 L45.5 35 M39 37.6 L45 38.6" stroke="#C97A3A" stroke-width="0.7" stroke-linecap="round"/>' +
    '<g class="e"><circle cx="26.5" cy="31.5" r="2.1" fill="#2A211B"/><circle cx="37.5" cy="31.5" r="2.1" fill="#2A211B"/>' +
    '<circle cx="27.2" cy="30.8" r="0.65" fill="#FFFFFF"/><circle cx="38.2" cy="30.8" r="0.65" fill="#FFFFFF"/></g>' +
    '<path d="M30.4 34.4 H33.6 L32 36 Z" fill="#D8706A"/>' +
    '<path class="m" d="M29.4 37.6 Q32 39.8 34.6 37.6" fill="none" stroke="#7A4A2E" stroke-width="1.2" stroke-linecap="round"/>'
);

const bit = drawing(
  '<path d="M45 51 Q55 47 53.5 37.5" fill="none" stroke="#B98B5E" stroke-width="4.2" stroke-linecap="round"/>' +
    '<ellipse cx="32" cy="50" rx="14" ry="10" fill="#C8A27A"/>' +
    '<ellipse cx="32" cy="50.5" rx="7" ry="7.5" fill="#F1E2CC"/>' +
    '<rect x="21.5" y="54" width="6.5" height="6.5" rx="3" fill="#B98B5E"/>' +
    '<rect x="36" y="54" width="6.5" height="6.5" rx="3" fill="#B98B5E"/>' +
    '<ellipse cx="32" cy="30" rx="12.5" ry="12" fill="#C8A27A"/>' +
    '<path d="M22 21 Q13.5 22.5 15.5 36.5 Q20.5 37 23.5 28.5 Z" fill="#8B5E3C"/>' +
    '<path d="M42 21 Q50.5 22.5 48.5 36.5 Q43.5 37 40.5 28.5 Z" fill="#8B5E3C"/>' +
    '<ellipse cx="37.6" cy="31" rx="4.2" ry="3.8" fill="#A07850"/>' +
    '<ellipse cx="32" cy="37" rx="6.2" ry="4.8" fill="#F1E2CC"/>' +
    '<g class="e"><circle cx="26.5" cy="31" r="2.1" fill="#2A211B"/><circle cx="37.5" cy="31" r="2.1" fill="#2A211B"/>' +
    '<circle cx="27.2" cy="30.3" r="0.65" fill="#FFFFFF"/><circle cx="38.2" cy="30.3" r="0.65" fill="#FFFFFF"/></g>' +
    '<ellipse cx="32" cy="34.8" rx="2.4" ry="1.7" fill="#2A211B"/>' +
    '<path class="m" d="M29 38.6 Q32 41.4 35 38.6" fill="none" stroke="#5A3A22" stroke-width="1.2" stroke-linecap="round"/>'
);

const noir = drawing(
  '<path d="M44 57 C58 55 57 39 50.5 34" fill="none" stroke="#2B2B35" stroke-width="4.6" stroke-linecap="round"/>' +
    '<ellipse cx="32" cy="51" rx="14" ry="10" fill="#2B2B35"/>' +
    '<ellipse cx="25" cy="59.5" rx="4.5" ry="2.4" fill="#23232C"/>' +
    '<ellipse cx="39" cy="59.5" rx="4.5" ry="2.4" fill="#23232C"/>' +
    '<path d="M20 28 L20.5 12.5 L29.5 20.5 Z" fill="#2B2B35"/>' +
    '<path d="M44 28 L43.5 12.5 L34.5 20.5 Z" fill="#2B2B35"/>' +
    '<path d="M22.2 24 L22.3 16.5 L27 20.8 Z" fill="#6B4E63"/>' +
    '<path d="M41.8 24 L41.7 16.5 L37 20.8 Z" fill="#6B4E63"/>' +
    '<ellipse cx="32" cy="31" rx="13" ry="12.5" fill="#2B2B35"/>' +
    '<path d="M25 37.5 L18.5 36.5 M25 39 L19 40 M39 37.5 L45.5 36.5 M39 39 L45 40" stroke="#8D8A99" stroke-width="0.7" stroke-linecap="round"/>' +
    '<g class="e"><ellipse cx="26.5" cy="33" rx="2.6" ry="2.2" fill="#E9D45A"/><ellipse cx="37.5" cy="33" rx="2.6" ry="2.2" fill="#E9D45A"/>' +
    '<ellipse cx="26.5" cy="33" rx="0.8" ry="1.9" fill="#111111"/><ellipse cx="37.5" cy="33" rx="0.8" ry="1.9" fill="#111111"/></g>' +
    '<path d="M30.6 36 H33.4 L32 37.4 Z" fill="#E58FA6"/>' +
    '<path class="m" d="M29.6 38.8 Q32 40.8 34.4 38.8" fill="none" stroke="#B9B4C6" stroke-width="1.1" stroke-linecap="round"/>'
);

const pip = drawing(
  '<path d="M43 49 L57 53.5 L54.5 58.5 L43 55.5 Z" fill="#6E788C"/>' +
    '<ellipse cx="33" cy="45" rx="15" ry="12" fill="#9AA5B8"/>' +
    '<path d="M21 43 Q34 37.5 45 46 Q37 55 24 51 Z" fill="#7E889C"/>' +
    '<path d="M28 45.5 L38.5 46.8 M30 49 L39.5 50" stroke="#4D5566" stroke-width="1.3" stroke-linecap="round"/>' +
    '<path d="M24.5 33 Q32 39.5 39.5 33 L40 38.5 Q32 43 24 38.5 Z" fill="#6FB3A0"/>' +
    '<path d="M26 37 Q32 40.6 38 37 L38.4 39.4 Q32 42.6 25.6 39.4 Z" fill="#8E6FB5"/>' +
    '<circle cx="32" cy="26" r="8.5" fill="#9AA5B8"/>' +
    '<g class="e"><circle cx="27.5" cy="26.5" r="2" fill="#F08A24"/><circle cx="36.5" cy="26.5" r="2" fill="#F08A24"/>' +
    '<circle cx="27.5" cy="26.5" r="1" fill="#111111"/><circle cx="36.5" cy="26.5" r="1" fill="#111111"/></g>' +
    '<ellipse cx="32" cy="28.4" rx="1.9" ry="0.9" fill="#EDEDED"/>' +
    '<path d="M30.2 29 H33.8 L32 32.8 Z" fill="#C98F4B"/>' +
    '<path d="M28.5 56 V60 M26 60.6 H31 M37 56 V60 M34.5 60.6 H39.5" stroke="#E07A7A" stroke-width="1.6" stroke-linecap="round"/>'
);

const hop = drawing(
  '<path d="M37 57 C56 57 60 41 52 30 C48 24 55 16 48.5 11.5 C41 7 35.5 17 41.5 23.5 C45.5 29.5 42 40 37 44 Z" fill="#C9743A"/>' +
    '<path d="M46 14 C42 16 43 21 46 24 C50 30 51 40 45 49" fill="none" stroke="#E09A5E" stroke-width="1.4" stroke-linecap="round"/>' +
    '<ellipse cx="30" cy="50" rx="11" ry="9.5" fill="#D4874A"/>' +
    '<ellipse cx="30" cy="51.5" rx="6.2" ry="6.5" fill="#F3D9B8"/>' +
    '<ellipse cx="25" cy="59.2" rx="4" ry="2.2" fill="#B8662E"/>' +
    '<ellipse cx="35" cy="59.2" rx="4" ry="2.2" fill="#B8662E"/>' +
    '<path d="M23.5 31 L22.6 22 L28.5 27 Z" fill="#D4874A"/>' +
    '<path d="M36.5 31 L37.4 22 L31.5 27 Z" fill="#D4874A"/>' +
    '<circle cx="30" cy="35" r="8.6" fill="#D4874A"/>' +
    '<ellipse cx="30" cy="38.6" rx="4.8" ry="3.2" fill="#F3D9B8"/>' +
    '<g class="e"><circle cx="26" cy="34.6" r="1.8" fill="#2A211B"/><circle cx="34" cy="34.6" r="1.8" fill="#2A211B"/>' +
    '<circle cx="26.6" cy="34" r="0.55" fill="#FFFFFF"/><circle cx="34.6" cy="34" r="0.55" fill="#FFFFFF"/></g>' +
    '<ellipse cx="30" cy="37.4" rx="1.3" ry="0.9" fill="#5E3B1C"/>' +
    '<path class="m" d="M28.4 39.4 Q30 40.8 31.6 39.4" fill="none" stroke="#5E3B1C" stroke-width="1" stroke-linecap="round"/>' +
    '<ellipse cx="30" cy="47.5" rx="2.5" ry="2.9" fill="#8B5A2B"/>' +
    '<path d="M27.3 45.6 Q30 43.4 32.7 45.6 Z" fill="#5E3B1C"/>'
);

const dip = drawing(
  '<path d="M45 42 L52.5 37.5 L50.5 46.5 Z" fill="#FFD84A"/>' +
    '<ellipse cx="32" cy="47" rx="15" ry="11" fill="#FFD84A"/>' +
    '<path d="M19.5 46 Q26 39.5 35 45 Q28.5 52.5 19.5 50 Z" fill="#F5C431"/>' +
    '<path d="M24.5 57.5 L21 60.5 H29 Z M39.5 57.5 L36 60.5 H44 Z" fill="#FF9F1C"/>' +
    '<circle cx="32" cy="25" r="10" fill="#FFD84A"/>' +
    '<path d="M31 15.4 Q29.8 11 33 10.2 Q32 13 34.2 15 Z" fill="#F5C431"/>' +
    '<ellipse cx="25.5" cy="29.5" rx="2" ry="1.3" fill="#FFB4A2"/>' +
    '<ellipse cx="38.5" cy="29.5" rx="2" ry="1.3" fill="#FFB4A2"/>' +
    '<g class="e"><circle cx="28" cy="25.5" r="1.8" fill="#2A211B"/><circle cx="36" cy="25.5" r="1.8" fill="#2A211B"/>' +
    '<circle cx="28.6" cy="24.9" r="0.55" fill="#FFFFFF"/><circle cx="36.6" cy="24.9" r="0.55" fill="#FFFFFF"/></g>' +
    '<path class="m" d="M27.5 29.6 Q32 27.4 36.5 29.6 Q32 33.4 27.5 29.6 Z" fill="#FF9F1C"/>'
);

const spike = drawing(
  '<path d="M7.5 46 L12.1 44.2 L8 41.2 L13 40.7 L9.6 36.6 L14.7 37.5 L12.2 32.5 L17.1 34.6 L15.6 28.9 L20.2 32.2 ' +
    'L19.7 26.1 L23.9 30.5 L24.4 24.1 L27.8 29.4 L29.4 23.1 L32 29 L34.6 23.1 L36.2 29.4 L39.6 24.1 L40.1 30.5 ' +
    'L44.2 26.1 L43.8 32.2 L48.4 28.9 L46.9 34.6 L51.8 32.5 L49.3 37.5 L54.4 36.6 L51 40.7 L56 41.2 L51.9 44.2 ' +
    'L56.5 46 L55 53 Q32 61 9 53 Z" fill="#7A5A3A"/>' +
    '<path d="M14 44 L18 41 M20 37 L24 35 M40 35 L44 37 M46 41 L50 44" stroke="#5C4128" stroke-width="1.2" stroke-linecap="round"/>' +
    '<ellipse cx="24" cy="58.6" rx="4" ry="2.2" fill="#C9A47A"/>' +
    '<ellipse cx="40" cy="58.6" rx="4" ry="2.2" fill="#C9A47A"/>' +
    '<ellipse cx="32" cy="37" rx="12" ry="9.5" fill="#E8C9A0"/>' +
    '<g class="e"><circle cx="27.5" cy="33.8" r="1.9" fill="#2A211B"/><circle cx="36.5" cy="33.8" r="1.9" fill="#2A211B"/>' +
    '<circle cx="28.1" cy="33.2" r="0.55" fill="#FFFFFF"/><circle cx="37.1" cy="33.2" r="0.55" fill="#FFFFFF"/></g>' +
    '<ellipse cx="24.5" cy="37.6" rx="1.8" ry="1.1" fill="#F2A7A0"/>' +
    '<ellipse cx="39.5" cy="37.6" rx="1.8" ry="1.1" fill="#F2A7A0"/>' +
    '<circle cx="32" cy="37" r="1.7" fill="#2A211B"/>' +
    '<path class="m" d="M29.6 39.6 Q32 41.4 34.4 39.6" fill="none" stroke="#6B4A2E" stroke-width="1.1" stroke-linecap="round"/>'
);

const shelly = drawing(
  '<ellipse cx="14.5" cy="55.5" rx="5" ry="4" fill="#A7C78A"/>' +
    '<ellipse cx="49.5" cy="55.5" rx="5" ry="4" fill="#A7C78A"/>' +
    '<path d="M8 48 C8 26.5 56 26.5 56 48 Z" fill="#5E9E5A"/>' +
    '<path d="M26 35 L32 32 L38 35 L38 41 L32 44 L26 41 Z M17 40 L22 37.5 L25.5 41.5 L23 46 L17.5 46 Z M47 40 L42 37.5 L38.5 41.5 L41 46 L46.5 46 Z" fill="#4A7F47"/>' +
    '<rect x="7" y="45.5" width="50" height="4.5" rx="2.2" fill="#3F6E3C"/>' +
    '<ellipse cx="20.5" cy="59" rx="4" ry="2.3" fill="#8FB473"/>' +
    '<ellipse cx="43.5" cy="59" rx="4" ry="2.3" fill="#8FB473"/>' +
    '<circle cx="32" cy="50.5" r="8" fill="#A7C78A"/>' +
    '<g class="e"><circle cx="28.2" cy="48.6" r="1.6" fill="#2A211B"/><circle cx="35.8" cy="48.6" r="1.6" fill="#2A211B"/>' +
    '<circle cx="28.7" cy="48.1" r="0.5" fill="#FFFFFF"/><circle cx="36.3" cy="48.1" r="0.5" fill="#FFFFFF"/></g>' +
    '<path class="m" d="M29.6 53 Q32 54.8 34.4 53" fill="none" stroke="#4D6B3A" stroke-width="1.1" stroke-linecap="round"/>'
);

const caw = drawing(
  '<path d="M42 50 L56 56.5 L53 59.5 L41 55 Z" fill="#22222C"/>' +
    '<ellipse cx="32" cy="46" rx="14" ry="12" fill="#2E2E3A"/>' +
    '<path d="M20 43 Q33 37 45 46 Q37 55.5 23 51.5 Z" fill="#22222C"/>' +
    '<path d="M25 46 Q33 42.5 41 47" fill="none" stroke="#4A4A6A" stroke-width="1.1" stroke-linecap="round"/>' +
    '<circle cx="32" cy="26" r="9" fill="#2E2E3A"/>' +
    '<g class="e"><circle cx="28" cy="25.5" r="2.1" fill="#FFFFFF"/><circle cx="36" cy="25.5" r="2.1" fill="#FFFFFF"/>' +
    '<circle cx="28.3" cy="25.7" r="1.1" fill="#111111"/><circle cx="35.7" cy="25.7" r="1.1" fill="#111111"/></g>' +
    '<path class="m" d="M29 29 H35 L32 34.2 Z" fill="#5A5A6E"/>' +
    '<path d="M28.5 57.5 V60.5 M26 61 H31 M36 57.5 V60.5 M33.5 61 H38.5" stroke="#4A4A58" stroke-width="1.6" stroke-linecap="round"/>'
);

const duo = drawing(
  '<path d="M13 52 L5 56 L8 58.5 L15 55 Z" fill="#8B5A33"/>' +
    '<ellipse cx="24" cy="51" rx="11" ry="8.6" fill="#A9794D"/>' +
    '<ellipse cx="25.5" cy="53" rx="6.5" ry="5.5" fill="#EFE3CF"/>' +
    '<path d="M14.5 48 Q20 44 26 48.5 Q20 54 14.5 51.5 Z" fill="#8B5A33"/>' +
    '<circle cx="26" cy="43.5" r="7" fill="#A9794D"/>' +
    '<path d="M19.2 42 Q20 36.4 26 36.5 Q32 36.6 32.8 42 Q26 39.6 19.2 42 Z" fill="#8B5A33"/>' +
    '<ellipse cx="22" cy="46.5" rx="2.4" ry="1.6" fill="#EFE3CF"/>' +
    '<ellipse cx="30.5" cy="46.5" rx="2.2" ry="1.5" fill="#EFE3CF"/>' +
    '<path d="M26.5 45.6 H29.5 L28 48.2 Z" fill="#3A2F28"/>' +
    '<path d="M22 59 V61 M27 59 V61" stroke="#6B4A32" stroke-width="1.4" stroke-linecap="round"/>' +
    '<path d="M52 53 L59 56 L56.5 58 L51 55.5 Z" fill="#8B5A33"/>' +
    '<ellipse cx="46" cy="53" rx="8" ry="6.5" fill="#B8895C"/>' +
    '<ellipse cx="45" cy="54.5" rx="4.6" ry="4" fill="#F3EADB"/>' +
    '<circle cx="45.5" cy="45.5" r="5.5" fill="#B8895C"/>' +
    '<path d="M40.2 44.4 Q41 40 45.5 40 Q50 40 50.8 44.4 Q45.5 42.6 40.2 44.4 Z" fill="#8B5A33"/>' +
    '<path d="M44.3 47.4 H46.7 L45.5 49.4 Z" fill="#3A2F28"/>' +
    '<path d="M43.5 59.4 V61 M48 59.4 V61" stroke="#6B4A32" stroke-width="1.3" stroke-linecap="round"/>' +
    '<g class="e"><circle cx="24" cy="43.2" r="1.5" fill="#2A211B"/><circle cx="30" cy="43.2" r="1.5" fill="#2A211B"/>' +
    '<circle cx="43.4" cy="45.4" r="1.15" fill="#2A211B"/><circle cx="47.6" cy="45.4" r="1.15" fill="#2A211B"/></g>'
);

const gus = drawing(
  '<path d="M43 49 L57 54 L54.5 58.5 L42 55 Z" fill="#3A3F46"/>' +
    '<ellipse cx="32" cy="46" rx="14" ry="12" fill="#F4F4F2" stroke="#D5D9DE" stroke-width="0.8"/>' +
    '<path d="M18.5 42 Q24 38.5 31 43 Q27 53 20 52.5 Q17.5 48 18.5 42 Z" fill="#A9B4C0"/>' +
    '<path d="M45.5 42 Q40 38.5 33 43 Q37 53 44 52.5 Q46.5 48 45.5 42 Z" fill="#A9B4C0"/>' +
    '<path d="M20 52.5 L17.5 55.5 L23 54 Z M44 52.5 L46.5 55.5 L41 54 Z" fill="#3A3F46"/>' +
    '<circle cx="32" cy="25" r="9.5" fill="#F4F4F2" stroke="#D5D9DE" stroke-width="0.8"/>' +
    '<g class="e"><circle cx="27.6" cy="26.2" r="1.7" fill="#222222"/><circle cx="36.4" cy="26.2" r="1.7" fill="#222222"/>' +
    '<circle cx="28.1" cy="25.7" r="0.5" fill="#FFFFFF"/><circle cx="36.9" cy="25.7" r="0.5" fill="#FFFFFF"/></g>' +
    '<path class="m" d="M28.6 29.4 H35.4 L32 35 Z" fill="#F5C542"/>' +
    '<circle cx="33" cy="31.6" r="0.9" fill="#E0483E"/>' +
    '<path d="M27.5 57.5 L26 61 H30 Z M36.5 57.5 L35 61 H39 Z" fill="#F08C5A"/>'
);

export const SPECIES_ART: Readonly<Record<SpeciesId, string>> = {
  clay,
  bit,
  noir,
  pip,
  hop,
  dip,
  spike,
  shelly,
  caw,
  duo,
  gus
};
