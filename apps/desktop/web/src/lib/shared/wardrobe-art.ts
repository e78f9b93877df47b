// The thirteen item drawings. Each is drawn where it sits on the ginger
// cat and then moved so that the cat's anchor for its slot is the origin;
// the wearing pet's layer transform carries it to its own anchor.
const head = (body: string) => `<g transform="translate(-32 -18)">${body}</g>`;
const face = (body: string) => `<g transform="translate(-32 -33)">${body}</g>`;
const neck = (body: string) => `<g transform="translate(-32 -40)">${body}</g>`;
const back = (body: string) => `<g transform="translate(-24 -46)">${body}</g>`;

function flower(cx: number, cy: number, petal: string, middle: string): string {
  const r = 1.35;
  const d = 1.5;
  return (
    `<circle cx="${cx}" cy="${cy - d}" r="${r}" fill="${petal}"/>` +
    `<circle cx="${cx + d}" cy="${cy}" r="${r}" fill="${petal}"/>` +
    `<circle cx="${cx}" cy="${cy + d}" r="${r}" fill="${petal}"/>` +
    `<circle cx="${cx - d}" cy="${cy}" r="${r}" fill="${petal}"/>` +
    `<circle cx="${cx}" cy="${cy}" r="1" fill="${middle}"/>`
  );
}

export const ITEM_ART: Readonly<Record<string, string>> = {
  'knit-beanie': head(
    '<path d="M19.5 20 Q19.5 6.5 32 6.5 Q44.5 6.5 44.5 20 Z" fill="#4A78C8"/>' +
      '<path d="M26 9.5 V18 M32 7.5 V18 M38 9.5 V18" stroke="#3A5FA6" stroke-width="1"/>' +
      '<rect x="18.5" y="17" width="27" height="5" rx="2.5" fill="#3A5FA6"/>' +
      '<path d="M21 19.5 H43" stroke="#6E95DA" stroke-width="0.8" stroke-dasharray="1.2 1.2"/>' +
      '<circle cx="32" cy="6" r="3" fill="#7FA6E8"/>'
  ),
  'golden-crown': head(
    '<path d="M21.5 20.5 L20.5 8.5 L26.5 14 L32 6.5 L37.5 14 L43.5 8.5 L42.5 20.5 Z" fill="#F2C230" stroke="#C99A12" stroke-width="0.8" stroke-linejoin="round"/>' +
      '<circle cx="20.5" cy="8.3" r="1.2" fill="#F2C230"/><circle cx="32" cy="6.3" r="1.2" fill="#F2C230"/><circle cx="43.5" cy="8.3" r="1.2" fill="#F2C230"/>' +
      '<circle cx="32" cy="16.5" r="1.9" fill="#E0483E"/>' +
      '<circle cx="26" cy="17.2" r="1.4" fill="#3E7BE0"/><circle cx="38" cy="17.2" r="1.4" fill="#3E7BE0"/>'
  ),
  'party-hat': head(
    '<path d="M24.5 20.5 L32 2.5 L39.5 20.5 Z" fill="#F27BB0"/>' +
      '<path d="M28.9 10 H35.1 M27 14.6 H37 M25.6 18.6 H38.4" stroke="#FFFFFF" stroke-width="1.5"/>' +
      '<circle cx="32" cy="2.6" r="2.5" fill="#FFD23F"/>'
  ),
  'pumpkin-hat': head(
    '<ellipse cx="32" cy="14" rx="11.5" ry="7.2" fill="#F28C28"/>' +
      '<path d="M26.5 7.6 Q24 14 26.5 20.6 M37.5 7.6 Q40 14 37.5 20.6 M32 6.8 V21.2" fill="none" stroke="#D9701A" stroke-width="1.1"/>' +
      '<path d="M31 7.4 Q30.8 3.8 34 2.8 L34.8 4.2 Q33 5 33.1 7.4 Z" fill="#4E9A3A"/>' +
      '<path d="M34.2 5 Q38 2.6 39.4 5.8 Q36.4 7.2 34.2 5 Z" fill="#6BBF4E"/>'
  ),
  'sailor-cap': head(
    '<path d="M19.5 19.5 Q19.5 9.5 32 9.5 Q44.5 9.5 44.5 19.5 Z" fill="#FFFFFF" stroke="#C9CED6" stroke-width="0.8"/>' +
      '<rect x="19" y="15.8" width="26" height="4.4" rx="1.2" fill="#2B5FB8"/>' +
      '<circle cx="32" cy="9.8" r="1.3" fill="#2B5FB8"/>'
  ),
  'flower-crown': head(
    '<path d="M19.5 19.5 Q32 12.5 44.5 19.5" fill="none" stroke="#5C9E4A" stroke-width="1.5"/>' +
      flower(21.5, 18.2, '#F27BB0', '#FFD23F') +
      flower(26.6, 15.6, '#FFD23F', '#F28C28') +
      flower(32, 14.8, '#FFFFFF', '#FFD23F') +
      flower(37.4, 15.6, '#F27BB0', '#FFD23F') +
      flower(42.5, 18.2, '#FFD23F', '#F28C28')
  ),
  'round-glasses': face(
    '<circle cx="26.5" cy="31.5" r="4.2" fill="#BFE3FF" fill-opacity="0.25" stroke="#2A2A2A" stroke-width="1.3"/>' +
      '<circle cx="37.5" cy="31.5" r="4.2" fill="#BFE3FF" fill-opacity="0.25" stroke="#2A2A2A" stroke-width="1.3"/>' +
      '<path d="M30.7 31.2 Q32 30 33.3 31.2 M22.3 31 L19.5 30 M41.7 31 L44.5 30" fill="none" stroke="#2A2A2A" stroke-width="1.2" stroke-linecap="round"/>'
  ),
  'star-sunglasses': face(
    '<path d="M26.5 26.3 L28 29.5 L31.4 29.9 L28.9 32.3 L29.6 35.7 L26.5 34 L23.4 35.7 L24.1 32.3 L21.6 29.9 L25 29.5 Z" fill="#F25C9A" stroke="#B8306E" stroke-width="0.7" stroke-linejoin="round"/>' +
      '<path d="M37.5 26.3 L39 29.5 L42.4 29.9 L39.9 32.3 L40.6 35.7 L37.5 34 L34.4 35.7 L35.1 32.3 L32.6 29.9 L36 29.5 Z" fill="#F25C9A" stroke="#B8306E" stroke-width="0.7" stroke-linejoin="round"/>' +
      '<path d="M31 31 Q32 30.2 33 31" fill="none" stroke="#B8306E" stroke-width="1.1" stroke-linecap="round"/>' +
      '<circle cx="25.6" cy="30.6" r="0.8" fill="#FFFFFF" fill-opacity="0.7"/><circle cx="36.6" cy="30.6" r="0.8" fill="#FFFFFF" fill-opacity="0.7"/>'
  ),
  'bow-tie': neck(
    '<path d="M32 41.5 L24.5 37.5 L24.5 45.5 Z M32 41.5 L39.5 37.5 L39.5 45.5 Z" fill="#8E5BD6" stroke="#6E3FB8" stroke-width="0.7" stroke-linejoin="round"/>' +
      '<rect x="30.2" y="39.7" width="3.6" height="3.6" rx="0.9" fill="#6E3FB8"/>'
  ),
  'knitted-scarf': neck(
    '<path d="M35.5 42.5 L41 43 L40.2 53.5 L35 52.5 Z" fill="#35955E"/>' +
      '<path d="M35.5 54 L35 55.5 M37.5 54.4 L37.2 56 M39.6 54.8 L39.5 56.3" stroke="#35955E" stroke-width="0.9" stroke-linecap="round"/>' +
      '<path d="M20.5 38 Q32 44 43.5 38 L43.5 42.5 Q32 48.5 20.5 42.5 Z" fill="#3FA66A"/>' +
      '<path d="M25 41.8 V45 M29 43 V46.4 M33 43.4 V46.6 M37 43 V46.2 M41 41.6 V44.8" stroke="#2E8553" stroke-width="0.8"/>'
  ),
  'dotted-bandana': neck(
    '<path d="M20.5 38.5 Q32 43.5 43.5 38.5 L32 53 Z" fill="#E0483E"/>' +
      '<circle cx="26" cy="42" r="0.9" fill="#FFFFFF"/><circle cx="31" cy="43.6" r="0.9" fill="#FFFFFF"/>' +
      '<circle cx="37" cy="42.4" r="0.9" fill="#FFFFFF"/><circle cx="29" cy="47" r="0.9" fill="#FFFFFF"/>' +
      '<circle cx="34.5" cy="46.6" r="0.9" fill="#FFFFFF"/><circle cx="32" cy="50.4" r="0.8" fill="#FFFFFF"/>'
  ),
  'founding-scarf': neck(
    '<path d="M20.5 38 Q32 44 43.5 38 L43.5 42 Q32 48 20.5 42 Z" fill="#E8B530"/>' +
      '<path d="M30.2 44.6 L29.4 48.6 M33.8 44.6 L34.6 48.6" stroke="#C4442E" stroke-width="1.4"/>' +
      '<circle cx="32" cy="49.4" r="3.6" fill="#F2C230" stroke="#B8860B" stroke-width="0.9"/>' +
      '<path d="M30.3 49.4 L31.6 50.8 L33.9 48.1" fill="none" stroke="#7A5600" stroke-width="1" stroke-linecap="round" stroke-linejoin="round"/>'
  ),
  'little-cape': back(
    '<path d="M28 39 Q15 41 11.5 58.5 Q20 61.5 31 58.5 Q26.5 50 28 39 Z" fill="#7A4FC4"/>' +
      '<path d="M27 41.5 Q19 45 16 57.5" fill="none" stroke="#9B74DE" stroke-width="1.2" stroke-linecap="round"/>'
  )
};
