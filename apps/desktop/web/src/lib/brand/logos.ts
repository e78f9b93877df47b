// The agents' and model vendors' logos: simple marks of our own, one per
// logo id, each in its own view box. The tile behind them is white.
const svg = (viewBox: string, body: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${viewBox}">${body}</svg>`;

const round = 'stroke-linecap="round" stroke-linejoin="round"';

export const LOGOS: Readonly<Record<string, string>> = {
  antigravity: svg(
    '0 0 24 24',
    '<circle cx="12" cy="15" r="5" fill="#6C4CE0"/>' +
      '<path d="M12 2 L16.2 7 H13.4 V9.6 H10.6 V7 H7.8 Z" fill="#A38BFA"/>' +
      `<path d="M5 21.5 H19" stroke="#C9BFF5" stroke-width="1.6" ${round}/>`
  ),
  'claude-code': svg(
    '0 0 24 24',
    '<rect x="2" y="2" width="20" height="20" rx="5" fill="#D97757"/>' +
      `<path d="M7 8 L11 12 L7 16 M12.5 16 H17" fill="none" stroke="#FFFFFF" stroke-width="2" ${round}/>`
  ),
  cline: svg(
    '0 0 24 24',
    `<path d="M3.5 17.5 L9 7 L14 15 L20.5 5" fill="none" stroke="#1F1F1F" stroke-width="2.4" ${round}/>` +
      '<circle cx="20.5" cy="5" r="2" fill="#1F1F1F"/><circle cx="3.5" cy="17.5" r="2" fill="#1F1F1F"/>'
  ),
  codex: svg(
    '0 0 24 24',
    `<path d="M12 2.5 L20.2 7.25 V16.75 L12 21.5 L3.8 16.75 V7.25 Z" fill="none" stroke="#111111" stroke-width="2" ${round}/>` +
      `<path d="M8.5 9.8 L11 12 L8.5 14.2 M12.6 14.4 H15.6" fill="none" stroke="#111111" stroke-width="1.7" ${round}/>`
  ),
  cursor: svg('0 0 24 24', '<path d="M6 3 L19.5 12 L13 13.4 L9.8 20.5 Z" fill="#111111" stroke="#111111" stroke-width="1" stroke-linejoin="round"/>'),
  'gemini-cli': svg(
    '0 0 24 24',
    '<circle cx="9" cy="12" r="6.5" fill="#4C8DF6" fill-opacity="0.9"/>' +
      '<circle cx="15" cy="12" r="6.5" fill="#9B6CF2" fill-opacity="0.85"/>' +
      `<path d="M9.6 9.6 L12 12 L9.6 14.4 M12.8 14.4 H15.2" fill="none" stroke="#FFFFFF" stroke-width="1.5" ${round}/>`
  ),
  'github-copilot': svg(
    '0 0 24 24',
    `<path d="M4.5 14 L12 6.5 L19.5 14" fill="none" stroke="#24292F" stroke-width="2.6" ${round}/>` +
      `<path d="M8 19 L12 15 L16 19" fill="none" stroke="#57606A" stroke-width="2.6" ${round}/>`
  ),
  'grok-cli': svg(
    '0 0 24 24',
    '<rect x="2" y="2" width="20" height="20" rx="5" fill="#111111"/>' +
      `<path d="M16.5 8.2 A5.6 5.6 0 1 0 17.6 12.6 H12.6" fill="none" stroke="#FFFFFF" stroke-width="2" ${round}/>`
  ),
  'kilo-code': svg(
    '0 0 24 24',
    '<rect x="2" y="2" width="20" height="20" rx="4" fill="#F5D90A"/>' +
      `<path d="M8.5 6.5 V17.5 M8.5 12.5 L15 6.5 M11 10.3 L15.8 17.5" fill="none" stroke="#111111" stroke-width="2.2" ${round}/>`
  ),
  opencode: svg(
    '0 0 24 24',
    '<rect x="4" y="4" width="16" height="16" rx="1.5" fill="none" stroke="#111111" stroke-width="2.4"/>' +
      '<rect x="9" y="9" width="6" height="6" fill="#111111"/>'
  ),
  windsurf: svg(
    '0 0 24 24',
    `<path d="M3 8 Q7.5 4 12 8 T21 8 M3 13 Q7.5 9 12 13 T21 13 M3 18 Q7.5 14 12 18 T21 18" fill="none" stroke="#0B8A8F" stroke-width="2" ${round}/>`
  ),
  factory: svg('0 0 24 24', '<path d="M3 20.5 V10 L8 13 V10 L13 13 V10 L18 13 V4 H21 V20.5 Z" fill="#1E1E1E"/>'),
  amp: svg('0 0 24 24', '<path d="M13.8 2 L5 13.6 H11.2 L9.6 22 L19 9.6 H12.8 Z" fill="#F0442E" stroke="#F0442E" stroke-width="0.8" stroke-linejoin="round"/>'),
  qwen: svg(
    '0 0 24 24',
    '<path d="M12 2.5 L20.2 7.25 V16.75 L12 21.5 L3.8 16.75 V7.25 Z" fill="#615CED"/>' +
      '<path d="M12 7.5 L16.5 15.2 H7.5 Z" fill="#FFFFFF"/>'
  ),
  qoder: svg(
    '0 0 24 24',
    `<path d="M9 4 Q6 4 6 7 V9.8 Q6 12 3.8 12 Q6 12 6 14.2 V17 Q6 20 9 20 M15 4 Q18 4 18 7 V9.8 Q18 12 20.2 12 Q18 12 18 14.2 V17 Q18 20 15 20" fill="none" stroke="#1DB36B" stroke-width="2.1" ${round}/>` +
      '<circle cx="12" cy="12" r="2" fill="#1DB36B"/>'
  ),
  codebuddy: svg(
    '0 0 24 24',
    '<path d="M6 3.5 H18 Q20.5 3.5 20.5 6 V14 Q20.5 16.5 18 16.5 H10.5 L6 20.5 V16.5 Q3.5 16.5 3.5 14 V6 Q3.5 3.5 6 3.5 Z" fill="#2F7CF6"/>' +
      '<circle cx="9.3" cy="10" r="1.5" fill="#FFFFFF"/><circle cx="14.7" cy="10" r="1.5" fill="#FFFFFF"/>'
  ),
  devin: svg(
    '0 0 24 24',
    '<circle cx="12" cy="12" r="10" fill="#1A9E8F"/>' +
      '<path d="M8.5 7 H11.8 Q17 7 17 12 Q17 17 11.8 17 H8.5 Z" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round"/>'
  ),
  kiro: svg(
    '0 0 24 24',
    '<path d="M12 2 L22 12 L12 22 L2 12 Z" fill="#7B3FE4"/>' + '<circle cx="12" cy="12" r="3.2" fill="#FFFFFF"/>'
  ),
  kimi: svg(
    '0 0 24 24',
    '<circle cx="12" cy="12" r="10" fill="#111111"/>' +
      '<path d="M14.6 5.4 A7 7 0 1 0 18.4 15.4 A5.6 5.6 0 1 1 14.6 5.4 Z" fill="#FFFFFF"/>'
  ),
  'mistral-vibe': svg(
    '0 0 24 24',
    `<path d="M2.5 10 Q5.5 3 8.5 10 T14.5 10 T20.5 10" fill="none" stroke="#FF7A1A" stroke-width="2.4" ${round}/>` +
      `<path d="M5.5 17 Q8.5 12 11.5 17 T17.5 17" fill="none" stroke="#FFB01A" stroke-width="2" ${round}/>`
  ),
  pi: svg(
    '0 0 24 24',
    `<path d="M4.5 7.5 Q5 5.5 8 5.5 H19.5 M9.5 5.5 Q9.5 14 6.5 19 M15 5.5 V16.5 Q15 19 17.8 18.4" fill="none" stroke="#111111" stroke-width="2.4" ${round}/>`
  ),
  hermes: svg(
    '0 0 24 24',
    '<path d="M3.5 16 Q4.5 5.5 21 4.5 Q17 7.5 18 8.8 Q13.5 9.5 14.6 11.2 Q10.5 11.8 11.6 13.8 Q7.5 14.2 3.5 16 Z" fill="#D4A017"/>' +
      `<path d="M3.5 20 H20.5" stroke="#D4A017" stroke-width="1.6" ${round}/>`
  ),
  'anthropic-claude': svg(
    '0 0 24 24',
    '<path d="M3.5 20.5 L10.6 3.5 H13.4 L20.5 20.5 H17.2 L15.5 16.2 H8.5 L6.8 20.5 Z M9.7 13.2 H14.3 L12 7.4 Z" fill="#CC785C" fill-rule="evenodd"/>'
  ),
  'google-gemini': svg(
    '0 0 24 24',
    '<circle cx="9" cy="12" r="6.5" fill="#4C8DF6" fill-opacity="0.9"/>' +
      '<circle cx="15" cy="12" r="6.5" fill="#F25C9A" fill-opacity="0.75"/>'
  ),
  openai: svg(
    '0 0 24 24',
    '<circle cx="12" cy="12" r="8.2" fill="none" stroke="#111111" stroke-width="2"/>' +
      '<circle cx="12" cy="12" r="3.2" fill="#111111"/><circle cx="18" cy="6" r="2.2" fill="#111111"/>'
  ),
  xai: svg(
    '0 0 24 24',
    `<path d="M5 4 L19 20 M19 4 L13.6 10.2 M10.4 13.8 L5 20" fill="none" stroke="#111111" stroke-width="2.6" ${round}/>`
  )
};
