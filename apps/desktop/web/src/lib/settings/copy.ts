// The settings page's own copy of the settings document: where it starts,
// how a settings_view reply fills it, and the one argument object every
// save sends. The page sends all of it on every change.
import { bag, type Bag } from '../bag';
import { completeAlerts, completeGeneral, type Alerts, type General } from '../shared/settings';

/** The per-agent approval keys, in display order, with their names. */
export const AGENT_MODE_AGENTS: readonly { readonly id: string; readonly name: string; readonly logo: string }[] = [
  { id: 'claude', name: 'Claude Code', logo: 'claude-code' },
  { id: 'codex', name: 'Codex', logo: 'codex' },
  { id: 'cursor', name: 'Cursor', logo: 'cursor' },
  { id: 'gemini', name: 'Gemini CLI', logo: 'gemini-cli' },
  { id: 'copilot', name: 'GitHub Copilot', logo: 'github-copilot' },
  { id: 'grok', name: 'Grok CLI', logo: 'grok-cli' },
  { id: 'windsurf', name: 'Windsurf', logo: 'windsurf' },
  { id: 'antigravity', name: 'Antigravity', logo: 'antigravity' },
  { id: 'cline', name: 'Cline', logo: 'cline' },
  { id: 'kilo', name: 'Kilo Code', logo: 'kilo-code' },
  { id: 'opencode', name: 'OpenCode', logo: 'opencode' }
];

/** The stored mode words and the text key each is shown with. */
export const MODE_WORDS = [
  ['Use default', 'mode.useDefault'],
  ['Ask every time', 'mode.ask.title'],
  ['Smart', 'mode.smart.title'],
  ['Full auto', 'mode.full.title']
] as const;
export type ModeWord = (typeof MODE_WORDS)[number][0];

const modeWords: ReadonlySet<string> = new Set(MODE_WORDS.map(([word]) => word));

export function isModeWord(value: unknown): value is ModeWord {
  return typeof value === 'string' && modeWords.has(value);
}

/** The first five per-agent keys travel again as the `agentModes` list. */
const LISTED_MODES = 5;

export type Style = 'attached' | 'floating' | 'desk';
export type Mode = 'ask' | 'smart' | 'full';
export type DisplayMode = 'primary' | 'mouse' | 'agent' | 'screen' | 'every';

export interface DorvelPrefs {
  floatGap: string;
  floatDrag: boolean;
  floatX: number | null;
  attachedWidth: string;
  attachedHover: boolean;
  deskSize: string;
  deskHome: string;
  deskSide: string;
  deskBubbles: boolean;
  deskLights: boolean;
  hideFullscreen: boolean;
  agentLights: boolean;
  petLook: string;
  deskSpots: unknown;
  [more: string]: unknown;
}

export interface SettingsCopy {
  whenClosed: 'prompt';
  autoRun: string[];
  style: Style;
  mode: Mode;
  safety: boolean[];
  agentModeMap: Record<string, ModeWord>;
  finish: boolean[];
  marks: 'pets' | 'logos';
  displayMode: DisplayMode;
  displayId: string;
  dorvel: DorvelPrefs;
  alerts: Alerts;
  general: General;
}

export function defaultDorvel(): DorvelPrefs {
  return {
    floatGap: 'medium',
    floatDrag: true,
    floatX: null,
    attachedWidth: 'compact',
    attachedHover: false,
    deskSize: 'medium',
    deskHome: 'right',
    deskSide: 'right',
    deskBubbles: true,
    deskLights: true,
    hideFullscreen: false,
    agentLights: true,
    petLook: 'pet',
    deskSpots: {}
  };
}

/** What the page works with before settings_view answers. */
export function startCopy(): SettingsCopy {
  return {
    whenClosed: 'prompt',
    autoRun: [],
    style: 'attached',
    mode: 'smart',
    safety: [true, true, true, false, false],
    agentModeMap: Object.fromEntries(AGENT_MODE_AGENTS.map((a) => [a.id, 'Use default' as ModeWord])),
    finish: [true, true, true, true],
    marks: 'pets',
    displayMode: 'primary',
    displayId: '',
    dorvel: defaultDorvel(),
    alerts: completeAlerts({}),
    general: completeGeneral({})
  };
}

const STYLES: ReadonlySet<string> = new Set(['floating', 'desk']);
const DISPLAY_MODES: ReadonlySet<string> = new Set(['mouse', 'agent', 'screen', 'every']);

function styleOf(value: unknown): Style {
  return typeof value === 'string' && STYLES.has(value) ? (value as Style) : 'attached';
}

function displayModeOf(value: unknown): DisplayMode {
  return typeof value === 'string' && DISPLAY_MODES.has(value) ? (value as DisplayMode) : 'primary';
}

function dorvelOf(value: unknown): DorvelPrefs {
  return { ...defaultDorvel(), ...bag(value) } as DorvelPrefs;
}

function booleansOf(value: unknown, length: number): boolean[] | undefined {
  return Array.isArray(value) && value.length === length ? value.map((v) => v === true) : undefined;
}

/** Fills the copy from a settings_view reply. */
export function applyView(copy: SettingsCopy, reply: unknown): void {
  const r = bag(reply);
  copy.whenClosed = 'prompt';
  copy.autoRun = Array.isArray(r.autoRun) ? r.autoRun.filter((id): id is string => typeof id === 'string') : [];
  copy.style = styleOf(r.style);
  copy.mode = r.mode === 'ask' || r.mode === 'full' ? r.mode : 'smart';
  copy.dorvel = dorvelOf(r.dorvel);
  copy.safety = booleansOf(r.safety, 5) ?? copy.safety;
  copy.finish = booleansOf(r.finish, 4) ?? copy.finish;

  const map = { ...copy.agentModeMap };
  const stored = bag(r.agentModeMap);
  for (const { id } of AGENT_MODE_AGENTS) {
    if (isModeWord(stored[id])) map[id] = stored[id];
  }
  if (Array.isArray(r.agentModes) && r.agentModes.length === LISTED_MODES) {
    r.agentModes.forEach((word, slot) => {
      if (isModeWord(word)) map[AGENT_MODE_AGENTS[slot].id] = word;
    });
  }
  copy.agentModeMap = map;

  copy.marks = r.marks === 'logos' ? 'logos' : 'pets';
  copy.displayMode = displayModeOf(r.displayMode);
  copy.displayId = typeof r.displayId === 'string' ? r.displayId : '';
  copy.alerts = completeAlerts(r.alerts);
  copy.general = completeGeneral(r.general);
}

/** A dorvel-style event re-reads the view and takes only the window's look. */
export function applyStyleView(copy: SettingsCopy, reply: unknown): void {
  const r = bag(reply);
  copy.style = styleOf(r.style);
  copy.dorvel = dorvelOf(r.dorvel);
  if (r.displayMode === 'primary' || (typeof r.displayMode === 'string' && DISPLAY_MODES.has(r.displayMode))) {
    copy.displayMode = r.displayMode as DisplayMode;
  }
}

function plain<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** The save_settings arguments: the whole copy, detached from the page. */
export function saveArgs(copy: SettingsCopy): Bag {
  return {
    whenClosed: 'prompt',
    autoRun: [...copy.autoRun],
    style: copy.style,
    mode: copy.mode,
    safety: [...copy.safety],
    agentModes: AGENT_MODE_AGENTS.slice(0, LISTED_MODES).map((a) => copy.agentModeMap[a.id] ?? 'Use default'),
    agentModeMap: { ...copy.agentModeMap },
    finish: [...copy.finish],
    marks: copy.marks,
    displayMode: copy.displayMode,
    displayId: copy.displayId,
    dorvel: plain(copy.dorvel),
    alerts: plain(copy.alerts),
    general: plain(copy.general)
  };
}

/** The desk pet's start position: both sides move together, "where I
 *  leave it" keeps the side. */
export type DeskStart = 'br' | 'bl' | 'stay';

export function deskStartOf(dorvel: DorvelPrefs): DeskStart {
  if (dorvel.deskHome === 'stay') return 'stay';
  return dorvel.deskHome === 'left' ? 'bl' : 'br';
}

export function setDeskStart(dorvel: DorvelPrefs, start: DeskStart): void {
  if (start === 'stay') {
    dorvel.deskHome = 'stay';
    return;
  }
  const side = start === 'bl' ? 'left' : 'right';
  dorvel.deskHome = side;
  dorvel.deskSide = side;
}

/** Adds a warning level and sorts, or removes it. */
export function toggleLevel(levels: readonly number[], level: number): number[] {
  return levels.includes(level) ? levels.filter((l) => l !== level) : [...levels, level].sort((a, b) => a - b);
}

/** Adds or removes an agent of the auto-run list. */
export function toggleAutoRun(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}
