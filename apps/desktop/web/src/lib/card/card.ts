// The card page's data and pure rules: pets, formats, looks, the agents it
// names, the badges, and the texts derived from the figures of
// card_numbers. The page lays them out; nothing here touches the page.
import { currentLanguage, pluralText, text } from '$lib/i18n/i18n';

export type Period = 'week' | 'month' | 'all';
export type FormatId = 'story' | 'post' | 'x' | 'embed';
export type LookId = 'night' | 'amber' | 'light';
export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** Settings of this build: the program's web site and X. */
export const SITE_NAME = 'tamboa.app';
export const SITE_ADDRESS = 'https://tamboa.app';
export const X_HOST = 'x.com';
export const POST_PREFIX = `https://${X_HOST}/intent/tweet?`;

export interface CardNumbersView {
  tokens: number | null;
  agentHours: number;
  requests: number;
  streakDays: number;
  agentShare: { agent: string; percent: number }[];
  novels: number | null;
}

export interface CardNumbers {
  badge?: string | null;
  line1?: string;
  line2?: string;
  look?: string;
  numbers: CardNumbersView;
  period?: string;
  pet?: string;
  publish?: boolean;
}

export const EMPTY_NUMBERS: CardNumbers = {
  numbers: { tokens: null, agentHours: 0, requests: 0, streakDays: 0, agentShare: [], novels: null }
};

export const PETS = [
  { id: 'clay', name: 'Clay', animal: 'cat' },
  { id: 'bit', name: 'Bit', animal: 'pup' },
  { id: 'noir', name: 'Noir', animal: 'cat' },
  { id: 'pip', name: 'Pip', animal: 'pigeon' },
  { id: 'caw', name: 'Caw', animal: 'crow' },
  { id: 'spike', name: 'Spike', animal: 'hedgehog' }
] as const;
export type CardPet = (typeof PETS)[number]['id'];

export function isCardPet(id: unknown): id is CardPet {
  return PETS.some((p) => p.id === id);
}

export interface Format {
  id: FormatId;
  labelKey: string;
  size: string | null; // null: the text of sizeKey
  sizeKey?: string;
  width: number;
  height: number;
  mark: [number, number];
  scale: number;
}

export const FORMATS: readonly Format[] = [
  { id: 'story', labelKey: 'card.fmt.story', size: '1080 × 1920 · Instagram', width: 1080, height: 1920, mark: [14, 24], scale: 0.34 },
  { id: 'post', labelKey: 'card.fmt.post', size: '1080 × 1080 · Instagram', width: 1080, height: 1080, mark: [20, 20], scale: 0.42 },
  { id: 'x', labelKey: 'card.fmt.x', size: '1200 × 675 · X, LinkedIn', width: 1200, height: 675, mark: [24, 14], scale: 0.52 },
  { id: 'embed', labelKey: 'card.fmt.embed', size: null, sizeKey: 'card.fmt.embedSub', width: 600, height: 200, mark: [26, 10], scale: 1 }
];

export function formatOf(id: FormatId): Format {
  return FORMATS.find((f) => f.id === id) ?? FORMATS[0];
}

export function sizeText(format: Format): string {
  return format.size ?? text(format.sizeKey ?? '');
}

export interface Look {
  swatch: string;
  swatchText: string;
  bg: string;
  fg: string;
  sub: string;
  panel: string;
  line: string;
  paw: string;
  badgeBg: string;
  badgeFg: string;
  halo: string;
  chipBg: string;
  chipFg: string;
}

export const LOOKS: Readonly<Record<LookId, Look>> = {
  night: {
    swatch: '#14100A', swatchText: '#FFC46B',
    bg: 'radial-gradient(120% 70% at 50% 0%, #3A2608 0%, #140E07 48%, #0B0B0B 100%)',
    fg: '#F7F2EA', sub: '#BFB3A0', panel: 'rgba(255,255,255,0.05)', line: 'rgba(255,255,255,0.10)',
    paw: '#FFB547', badgeBg: '#FFB547', badgeFg: '#1A1203', halo: 'rgba(255,181,71,0.30)',
    chipBg: 'rgba(255,181,71,0.14)', chipFg: '#FFC46B'
  },
  amber: {
    swatch: '#FFB547', swatchText: '#1A1203', bg: 'linear-gradient(160deg, #FFC766 0%, #FFA62E 100%)',
    fg: '#1A1203', sub: '#5A3D0C', panel: 'rgba(26,18,3,0.08)', line: 'rgba(26,18,3,0.14)',
    paw: '#0B0B0B', badgeBg: '#1A1203', badgeFg: '#FFB547', halo: 'rgba(255,255,255,0.55)',
    chipBg: 'rgba(26,18,3,0.10)', chipFg: '#1A1203'
  },
  light: {
    swatch: '#FBF6EC', swatchText: '#1C1A17', bg: 'linear-gradient(180deg, #FFFBF4 0%, #F4EBDA 100%)',
    fg: '#1C1A17', sub: '#6E6558', panel: '#FFFFFF', line: 'rgba(28,26,23,0.10)',
    paw: '#E8892B', badgeBg: '#1C1A17', badgeFg: '#FFFFFF', halo: 'rgba(232,137,43,0.22)',
    chipBg: 'rgba(232,137,43,0.14)', chipFg: '#B5651A'
  }
};
export const LOOK_IDS: readonly LookId[] = ['night', 'amber', 'light'];

export const CARD_AGENTS: Readonly<Record<string, { name: string; colour: string; logo: string | null }>> = {
  'claude-code': { name: 'Claude Code', colour: '#E07A52', logo: 'claude-code' },
  codex: { name: 'Codex', colour: '#8C9BFF', logo: 'codex' },
  cursor: { name: 'Cursor', colour: '#C9CCD3', logo: 'cursor' },
  'gemini-cli': { name: 'Gemini CLI', colour: '#4C8DF6', logo: 'gemini-cli' },
  'grok-cli': { name: 'Grok CLI', colour: '#F3F2EE', logo: 'grok-cli' },
  copilot: { name: 'GitHub Copilot', colour: '#E6E6E6', logo: 'github-copilot' },
  vscode: { name: 'VS Code', colour: '#9CDCFE', logo: null },
  windsurf: { name: 'Windsurf', colour: '#58C4DC', logo: 'windsurf' },
  antigravity: { name: 'Antigravity', colour: '#C9A6FF', logo: 'antigravity' },
  cline: { name: 'Cline', colour: '#F0C36A', logo: 'cline' },
  opencode: { name: 'OpenCode', colour: '#8ED1B0', logo: 'opencode' },
  kilo: { name: 'Kilo Code', colour: '#F2A3C7', logo: 'kilo-code' }
};

export interface AgentShareView {
  key: string;
  name: string;
  colour: string;
  logo: string | null;
  percent: number;
}

export function agentsBlock(shares: readonly { agent: string; percent: number }[]): AgentShareView[] {
  return shares.map((s) => {
    const known = CARD_AGENTS[s.agent];
    return known
      ? { key: s.agent, ...known, percent: s.percent }
      : { key: s.agent, name: s.agent, colour: '#AFADA8', logo: null, percent: s.percent };
  });
}

const BADGE_KEYS: Readonly<Record<string, string>> = {
  'night-prowler': 'card.badge.nightProwler',
  'pack-leader': 'card.badge.packLeader',
  'streak-keeper': 'card.badge.streakKeeper',
  'lap-cat': 'card.badge.lapCat',
  'early-bird': 'card.badge.earlyBird'
};

export function badgeText(badge: unknown): string {
  return typeof badge === 'string' && Object.prototype.hasOwnProperty.call(BADGE_KEYS, badge) ? text(BADGE_KEYS[badge]) : '';
}

/** One decimal, cut not rounded, without ".0". */
function tenthsCut(n: number, unit: number): string {
  const tenths = Math.floor((n * 10) / unit);
  return tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
}

export function formatTokens(tokens: unknown): string {
  if (typeof tokens !== 'number' || !Number.isFinite(tokens)) return '—';
  const n = Math.trunc(tokens);
  if (n >= 1e9) return tenthsCut(n, 1e9) + 'B';
  if (n >= 1e6) return tenthsCut(n, 1e6) + 'M';
  if (n >= 1e4) return tenthsCut(n, 1e3) + 'K';
  return String(n);
}

export function formatAgentTime(hours: unknown): string {
  if (typeof hours !== 'number' || !Number.isFinite(hours) || hours <= 0) return text('time.hours', { n: 0 });
  const minutes = Math.round(hours * 60);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return text('time.minutes', { n: m });
  if (m === 0) return text('time.hours', { n: h });
  return `${text('time.hours', { n: h })} ${text('time.minutes', { n: m })}`;
}

function wholeAtLeastZero(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.trunc(value)) : 0;
}

function grouped(n: number): string {
  try {
    return new Intl.NumberFormat(currentLanguage()).format(n);
  } catch {
    return String(n);
  }
}

export interface Stat {
  value: string;
  label: string;
}

export function statsList(numbers: CardNumbersView, showTokens: boolean): Stat[] {
  const list: Stat[] = [];
  if (showTokens) list.push({ value: formatTokens(numbers.tokens), label: text('card.tokens') });
  list.push({ value: formatAgentTime(numbers.agentHours), label: text('card.agentTime') });
  list.push({ value: grouped(wholeAtLeastZero(numbers.requests)), label: text('card.requests') });
  list.push({ value: pluralText('card.days', wholeAtLeastZero(numbers.streakDays)), label: text('card.streak') });
  if (!showTokens && numbers.novels !== null && numbers.novels !== undefined) {
    list.push({ value: `≈ ${numbers.novels}`, label: text('card.novels') });
  }
  return list.slice(0, 4);
}

export function novelsLine(numbers: CardNumbersView, showTokens: boolean, pet: CardPet): string {
  if (!showTokens || numbers.novels === null || numbers.novels === undefined) return '';
  const animal = PETS.find((p) => p.id === pet)?.animal ?? 'cat';
  return text('card.novelsLine', { n: numbers.novels, animal: text(`card.animal.${animal}`) });
}

function dayDate(day: number, language: string, withMonth = true): string {
  const date = new Date(day * 86400 * 1000);
  const options: Intl.DateTimeFormatOptions = withMonth
    ? { month: 'short', day: 'numeric', timeZone: 'UTC' }
    : { day: 'numeric', timeZone: 'UTC' };
  try {
    return new Intl.DateTimeFormat(language, options).format(date);
  } catch {
    return new Intl.DateTimeFormat('en', options).format(date);
  }
}

/** The period chip's text for `now` (Unix seconds) at the offset. */
export function periodLabel(period: Period, nowSecs: number, offsetSecs: number, language: string): string {
  if (period === 'all') return text('card.allTime');
  const d = Math.floor((nowSecs + offsetSecs) / 86400);
  if (period === 'month') {
    const date = new Date(d * 86400 * 1000);
    try {
      return new Intl.DateTimeFormat(language, { month: 'long', timeZone: 'UTC' }).format(date);
    } catch {
      return new Intl.DateTimeFormat('en', { month: 'long', timeZone: 'UTC' }).format(date);
    }
  }
  const monday = d - ((((d + 3) % 7) + 7) % 7);
  if (monday === d) return dayDate(monday, language);
  const sameMonth = new Date(monday * 86400000).getUTCMonth() === new Date(d * 86400000).getUTCMonth();
  if (language === 'en' && sameMonth) return `${dayDate(monday, language)} – ${dayDate(d, language, false)}`;
  return `${dayDate(monday, language)} – ${dayDate(d, language)}`;
}

/** The browser's offset east of UTC in seconds. */
export function browserOffsetSecs(date = new Date()): number {
  return -date.getTimezoneOffset() * 60;
}

export function postAddress(line1: string, line2: string): string {
  const body = [line1.trim(), line2.trim(), SITE_ADDRESS].filter((s) => s !== '').join('\n');
  return `${POST_PREFIX}text=${encodeURIComponent(body)}`;
}

export function primaryLabel(format: FormatId): string {
  if (format === 'embed') return text('card.copyEmbed');
  if (format === 'x') return text('card.download');
  return text('card.saveInsta');
}

/** Words laid greedily into at most four lines of the measured width. */
export function wrapWords(words: string, limit: number, measure: (s: string) => number): string[] {
  const lines: string[] = [];
  let current = '';
  for (const word of words.split(/\s+/).filter((w) => w !== '')) {
    const tried = current === '' ? word : `${current} ${word}`;
    if (current === '' || measure(tried) <= limit) {
      current = tried;
    } else {
      lines.push(current);
      current = word;
    }
  }
  if (current !== '') lines.push(current);
  return lines.slice(0, 4);
}

/** The data URL's bytes as a PNG blob, for the clipboard. */
export function pngBlob(dataUrl: string): Blob {
  const base64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
  const raw = atob(base64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return new Blob([bytes], { type: 'image/png' });
}
