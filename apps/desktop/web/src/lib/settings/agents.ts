// The Agents section: each agent's row state and its word, the capability
// cards, the connect run with its steps, disconnect, the always-allowed
// rules and the Claude Code cloud card over the relay commands.
import { bag, isBag, type Bag } from '../bag';
import { AGENTS, agentById, type AgentRow } from '../catalog/agents';
import { cleanErrorText } from '../error-text';
import { currentLanguage, formatDate, text } from '../i18n/i18n';
import { isSpecies } from '../catalog/pet-kinds';
import { isNotReady } from '../connect/connect';
import { messageOf, type Clock, type Invoke, type TimerId } from './clock';

export { AGENTS };

export interface RowState {
  present: boolean;
  connected: boolean;
  stale: boolean;
  needsTrust: boolean;
  needsRestart: boolean;
  needsEnable: boolean;
  testedWith: string | null;
  autoRunOn: boolean;
  surfaces: string;
}

function rowFor(list: readonly unknown[], id: string): Bag | undefined {
  const found = list.find((r) => isBag(r) && r.id === id);
  return found === undefined ? undefined : bag(found);
}

function flag(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

const SURFACE_KEYS = [
  ['cli', 'surf.cli'],
  ['app', 'surf.app'],
  ['editor', 'surf.editor']
] as const;

/** One agent's state from the three lists; `autoRun` is the page's list
 *  once the settings were read, else undefined. */
export function rowState(
  id: string,
  overview: readonly unknown[],
  detected: readonly unknown[],
  selftest: readonly unknown[],
  autoRun: readonly string[] | undefined
): RowState {
  const o = rowFor(overview, id);
  const d = rowFor(detected, id);
  const s = rowFor(selftest, id);
  const surfaces = Array.isArray(o?.surfaces) ? o.surfaces : [];
  return {
    present: flag(o?.present) ?? flag(d?.present) ?? flag(s?.present) ?? false,
    connected: flag(o?.connected) ?? flag(s?.hookInstalled) ?? false,
    stale: o?.stale === true,
    needsTrust: o?.needsTrust === true,
    needsRestart: o?.needsRestart === true,
    needsEnable: o?.needsEnable === true,
    testedWith: typeof o?.testedWith === 'string' && o.testedWith ? o.testedWith : null,
    autoRunOn: autoRun ? autoRun.includes(id) : o?.autoRunOn === true,
    surfaces: SURFACE_KEYS.filter(([word]) => surfaces.includes(word))
      .map(([, key]) => text(key))
      .join(' + ')
  };
}

/** The state word's text key and colour, first match. */
export function stateWord(row: RowState): { key: string; colour: string } {
  if (row.connected && row.needsEnable) return { key: 'agent.needsEnable', colour: '#FF9F0A' };
  if (row.connected && row.needsTrust) return { key: 'agent.needsTrust', colour: '#FF9F0A' };
  if (row.stale) return { key: 'agent.reconnect', colour: '#FF9F0A' };
  if (row.connected && row.autoRunOn) return { key: 'agent.autoRunOn', colour: '#30D158' };
  if (row.connected) return { key: 'agent.connected', colour: '#30D158' };
  if (row.present) return { key: 'agent.off', colour: '#8F8D89' };
  return { key: 'agent.notInstalled', colour: '#666461' };
}

export function connectable(row: RowState): boolean {
  return row.present && (!row.connected || row.stale);
}

// ---- capability entries -------------------------------------------------

const ENTRY_NAMES: Readonly<Record<string, readonly (readonly [string, string?])[]>> = {
  claude: [['claude', 'cli'], ['claude-ide'], ['claude-desktop'], ['claude', 'cloud']],
  codex: [['codex'], ['codex-app']],
  cursor: [['cursor'], ['cursor-cli']],
  copilot: [['copilot'], ['vscode']]
};

/** The capability entries shown for a UI agent, in order, without repeats. */
export function entriesFor(id: string, capabilities: readonly unknown[] | null): Bag[] {
  const list = (capabilities ?? []).filter(isBag);
  const names = Object.prototype.hasOwnProperty.call(ENTRY_NAMES, id) ? ENTRY_NAMES[id] : [[id] as const];
  const out: Bag[] = [];
  for (const [agent, surface] of names) {
    for (const entry of list) {
      if (entry.agent !== agent || (surface !== undefined && entry.surface !== surface)) continue;
      if (!out.includes(entry)) out.push(entry);
    }
  }
  return out;
}

const SURFACE_LABELS: Readonly<Record<string, string>> = {
  cloud: 'cap.surface.cloud',
  'org-plugin': 'cap.surface.desktop',
  app: 'cap.surface.app',
  vscode: 'cap.surface.vscode',
  ide: 'cap.surface.editor'
};

export function capSurfaceLabel(surface: unknown): string {
  return text(typeof surface === 'string' && SURFACE_LABELS[surface] ? SURFACE_LABELS[surface] : 'cap.surface.terminal');
}

const NOTE_KEYS: ReadonlySet<string> = new Set([
  'cap.reason.noEvent',
  'cap.reason.noSource',
  'cap.reason.cloudStatusOnly',
  'cap.reason.gateUndocumented',
  'cap.reason.hookFileUnverified',
  'cap.reason.noGate',
  'cap.reason.pluginTimeout',
  'cap.reason.pluginShapeV1',
  'cap.reason.unverifiedSurface',
  'cap.note.cursorEditDenyOnly',
  'cap.note.cursorEditsNoWait',
  'cap.note.cursorAutoReview',
  'cap.note.denyOnly',
  'cap.note.grokAnswerAsReason',
  'cap.note.backgroundFlagOnly'
]);

export const CAP_ROWS = ['commands', 'edits', 'questions', 'plans', 'done', 'usage', 'background'] as const;
export const CAP_TIERS = ['dorvel', 'nudge', 'notyet'] as const;

export interface CapLine {
  key: string;
  title: string;
  note: string;
  verified: string;
}

export interface CapCard {
  tier: (typeof CAP_TIERS)[number];
  title: string;
  mark: string;
  rows: CapLine[];
}

const TIER_MARKS = { dorvel: '✓', nudge: '↗', notyet: '×' } as const;

/** A verified date "YYYY-MM-DD" as month, day and year. */
export function verifiedDate(value: unknown): string {
  if (typeof value !== 'string') return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!m) return value;
  try {
    return new Intl.DateTimeFormat(currentLanguage(), { month: 'short', day: 'numeric', year: 'numeric', timeZone: 'UTC' }).format(
      new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])))
    );
  } catch {
    return value;
  }
}

/** The up to three cards of one entry, each only when it has rows. */
export function capCards(entry: Bag, agentName: string): CapCard[] {
  const rows = bag(entry.rows);
  const named = { agent: agentName };
  return CAP_TIERS.map((tier) => ({
    tier,
    title: text(`cap.tier.${tier}`, named),
    mark: TIER_MARKS[tier],
    rows: CAP_ROWS.filter((key) => bag(rows[key]).tier === tier).map((key) => {
      const row = bag(rows[key]);
      const verified = bag(row.verified);
      return {
        key,
        title: text(`cap.row.${key}`),
        note: typeof row.note === 'string' && NOTE_KEYS.has(row.note) ? text(row.note, named) : '',
        verified: verified.kind === 'live' ? text('cap.verified.live', { date: verifiedDate(verified.date) }) : ''
      };
    })
  })).filter((card) => card.rows.length > 0);
}

export function closedText(entry: Bag, agentName: string): string {
  const policy = bag(entry.closed).policy;
  const key = policy === 'deny' ? 'cap.closed.deny' : policy === 'nocard' ? 'cap.closed.nocard' : 'cap.closed.handback';
  return text(key, { agent: agentName });
}

// ---- the section's state ------------------------------------------------

export type StepName = 'write' | 'enable' | 'trust' | 'verify';
export type RunStatus = 'wait' | 'run' | 'ok' | 'err';

export interface RunRow {
  id: string;
  status: RunStatus;
  step: number;
  steps: StepName[];
  error: string;
}

export interface ConnectRun {
  rows: RunRow[];
  current: number;
  finished: boolean;
  cheers: number;
  fun: string;
}

export interface Rule {
  id: string;
  agent: string;
  pattern: string;
  project: string;
  addedAt: string;
  addedAtUnix: number | null;
}

export interface Relay {
  enabled: boolean;
  connected: boolean;
  lastEventAt: number | null;
  host?: string;
}

export interface AgentsState {
  overview: unknown[];
  detected: unknown[];
  selftest: unknown[];
  capabilities: unknown[] | null;
  rules: Rule[];
  relay: Relay;
  relayBusy: boolean;
  chosen: string;
  busy: string;
  status: string;
  run: ConnectRun | null;
  petSpecies: string;
  petName: string;
  hostCopied: boolean;
}

export function agentsState(): AgentsState {
  return {
    overview: [],
    detected: [],
    selftest: [],
    capabilities: null,
    rules: [],
    relay: { enabled: false, connected: false, lastEventAt: null },
    relayBusy: false,
    chosen: 'claude',
    busy: '',
    status: '',
    run: null,
    petSpecies: 'clay',
    petName: '',
    hostCopied: false
  };
}

export function stepsOf(id: string): StepName[] {
  const steps: StepName[] = ['write'];
  if (id === 'gemini') steps.push('enable');
  if (id === 'codex' || id === 'codex-app') steps.push('trust');
  steps.push('verify');
  return steps;
}

function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function ruleOf(value: unknown): Rule | undefined {
  const r = bag(value);
  if (typeof r.id !== 'string') return undefined;
  return {
    id: r.id,
    agent: typeof r.agent === 'string' ? r.agent : '',
    pattern: typeof r.pattern === 'string' ? r.pattern : '',
    project: typeof r.project === 'string' ? r.project : '',
    addedAt: typeof r.addedAt === 'string' ? r.addedAt : '',
    addedAtUnix: typeof r.addedAtUnix === 'number' && Number.isFinite(r.addedAtUnix) ? r.addedAtUnix : null
  };
}

/** The chosen agent after a load: the first connected, else the first
 *  present, else unchanged. */
export function chooseAgent(state: AgentsState, autoRun: readonly string[] | undefined): void {
  const rows = AGENTS.map((a) => [a.id, rowState(a.id, state.overview, state.detected, state.selftest, autoRun)] as const);
  const pick = rows.find(([, r]) => r.connected) ?? rows.find(([, r]) => r.present);
  if (pick) state.chosen = pick[0];
}

async function listOrEmpty(call: Invoke, cmd: string): Promise<unknown[]> {
  try {
    return listOf(await call(cmd));
  } catch {
    return [];
  }
}

/** agents_overview, always_allowed_list, pet_screen, then the chosen agent. */
export async function loadAgents(state: AgentsState, call: Invoke, autoRun: () => readonly string[] | undefined): Promise<void> {
  state.overview = await listOrEmpty(call, 'agents_overview');
  state.rules = (await listOrEmpty(call, 'always_allowed_list')).map(ruleOf).filter((r): r is Rule => r !== undefined);
  try {
    const pet = bag(await call('pet_screen'));
    if (isSpecies(pet.species)) state.petSpecies = pet.species;
    if (pet.chosen !== false && typeof pet.name === 'string' && pet.name.trim()) state.petName = pet.name.trim();
  } catch {
    // The pictures keep their species.
  }
  chooseAgent(state, autoRun());
}

export async function loadSelftest(state: AgentsState, call: Invoke): Promise<void> {
  try {
    const rows = await call('selftest_agents');
    if (Array.isArray(rows)) state.selftest = rows;
  } catch {
    // The rows keep what they had.
  }
}

export async function loadDetected(state: AgentsState, call: Invoke): Promise<void> {
  state.detected = await listOrEmpty(call, 'detected_agents');
}

// ---- connecting ---------------------------------------------------------

export const PREVIEW_ASKS = 20;
export const PREVIEW_SPACING_MS = 500;
export const STEP_TIMER_MS = 650;
export const STEP_AFTER_MS = 260;
export const ROW_AT_LEAST_MS = 900;
export const ROW_GAP_MS = 350;
export const FUN_MS = 2200;
const FUN_KEYS = ['cn.fun2', 'cn.fun1', 'cn.fun5', 'cn.fun3', 'cn.fun4'];

/** Preview (asked again while the program is not ready), then apply with
 *  the preview's hash. Throws the error text. */
export async function connectAgent(id: string, call: Invoke, clock: Clock): Promise<void> {
  const claude = id === 'claude';
  let preview: Bag | undefined;
  for (let ask = 1; ; ask += 1) {
    try {
      preview = bag(await (claude ? call('claude_preview') : call('user_hook_preview', { agent: id })));
      break;
    } catch (error) {
      if (!isNotReady(error) || ask >= PREVIEW_ASKS) throw error;
    }
    await clock.sleep(PREVIEW_SPACING_MS);
  }
  if (preview.blocked === true) {
    const reason = typeof preview.blockedReason === 'string' && preview.blockedReason ? preview.blockedReason : '';
    throw new Error(reason || text('agent.couldNotConnect'));
  }
  const diffHash = typeof preview.diffHash === 'string' ? preview.diffHash : '';
  await (claude ? call('claude_apply', { diffHash }) : call('user_hook_apply', { agent: id, diffHash }));
}

/** A step event moves its row forward, never back. */
export function stepEvent(run: ConnectRun, payload: unknown): void {
  const p = bag(payload);
  const row = run.rows.find((r) => r.id === p.agent);
  if (!row || typeof p.step !== 'string') return;
  const at = row.steps.indexOf(p.step as StepName);
  if (at > row.step) row.step = at;
}

export type Listen = (name: string, handler: (payload: unknown) => void) => () => void;

export interface RunHooks {
  call: Invoke;
  clock: Clock;
  listen: Listen;
  /** Loads the agents data again (and the self-test rows) after the run. */
  reload: () => Promise<void>;
}

function funLine(state: AgentsState, index: number): string {
  return text(FUN_KEYS[index % FUN_KEYS.length], { name: state.petName || text('cn.yourPet') });
}

/** The connect run over `ids`: one row after the other, the sheet's state
 *  in `state.run`. Ignored while a run exists. */
export async function runConnect(state: AgentsState, ids: readonly string[], hooks: RunHooks): Promise<void> {
  const known = ids.filter((id) => agentById(id));
  if (known.length === 0 || state.run) return;
  const { call, clock } = hooks;
  state.status = '';
  state.run = {
    rows: known.map((id) => ({ id, status: 'wait', step: 0, steps: stepsOf(id), error: '' })),
    current: 0,
    finished: false,
    cheers: 0,
    fun: funLine(state, 0)
  };
  // Read back through the state, so the page sees each change.
  const run = state.run;
  let funAt = 0;
  const fun = clock.every(FUN_MS, () => {
    funAt += 1;
    run.fun = funLine(state, funAt);
  });
  const unlisten = hooks.listen('agent-connect-step', (payload) => stepEvent(run, payload));
  for (let i = 0; i < run.rows.length; i++) {
    const row = run.rows[i];
    run.current = i;
    row.status = 'run';
    state.busy = row.id;
    const started = clock.now();
    const last = row.steps.length - 1;
    const ticker: TimerId = clock.every(STEP_TIMER_MS, () => {
      if (row.step < last) row.step += 1;
    });
    try {
      await connectAgent(row.id, call, clock);
      clock.stop(ticker);
      while (row.step < last) {
        await clock.sleep(STEP_AFTER_MS);
        if (row.step < last) row.step += 1;
      }
      const waited = clock.now() - started;
      if (waited < ROW_AT_LEAST_MS) await clock.sleep(ROW_AT_LEAST_MS - waited);
      row.step = row.steps.length;
      row.status = 'ok';
      run.cheers += 1;
    } catch (error) {
      clock.stop(ticker);
      row.status = 'err';
      row.error = cleanErrorText(error);
    }
    await clock.sleep(ROW_GAP_MS);
  }
  clock.stop(fun);
  unlisten();
  state.busy = '';
  run.finished = true;
  await hooks.reload();
}

/** Where the pet rides the cable, in percent of its width. */
export function ridePercent(row: RunRow): number {
  return Math.min(100, ((row.step + 0.5) / (row.steps.length + 0.5)) * 100);
}

export function runTitle(run: ConnectRun): string {
  if (!run.finished) return text('cn.title');
  return run.rows.every((r) => r.status === 'ok') ? text('cn.allDone') : text('cn.someFailed');
}

export function stepText(step: StepName, id: string): string {
  return text(`cn.${step}`, { agent: agentById(id)?.name ?? id });
}

export async function disconnect(state: AgentsState, id: string, hooks: RunHooks): Promise<void> {
  if (!agentById(id) || state.busy) return;
  state.busy = id;
  state.status = '';
  try {
    await hooks.call('user_hook_restore', { agent: id });
    await hooks.reload();
  } catch (error) {
    state.status = cleanErrorText(error);
  } finally {
    state.busy = '';
  }
}

// ---- rules --------------------------------------------------------------

export function rulesOf(state: AgentsState, id: string): Rule[] {
  return state.rules.filter((r) => r.agent === id);
}

export function ruleDate(rule: Rule): string {
  return rule.addedAtUnix !== null ? formatDate(new Date(rule.addedAtUnix * 1000)) : rule.addedAt;
}

export function ruleWhat(rule: Rule): string {
  return rule.pattern === '*' ? text('ag.ruleAll') : rule.pattern;
}

export function ruleMeta(rule: Rule): string {
  const folder = rule.project.split(/[\\/]/).filter(Boolean).pop() ?? '';
  return folder ? text('ag.ruleMeta', { project: folder, added: ruleDate(rule) }) : text('ag.ruleAdded', { added: ruleDate(rule) });
}

export async function removeRule(state: AgentsState, id: string, call: Invoke): Promise<void> {
  try {
    await call('always_allowed_remove', { id });
    state.rules = state.rules.filter((r) => r.id !== id);
  } catch (error) {
    state.status = cleanErrorText(error);
  }
}

export async function clearRules(state: AgentsState, call: Invoke): Promise<void> {
  try {
    await call('always_allowed_clear');
    state.rules = [];
  } catch (error) {
    state.status = cleanErrorText(error);
  }
}

// ---- the cloud relay ----------------------------------------------------

export const RELAY_POLL_MS = 3000;
export const HOST_COPIED_MS = 2000;
/** The relay's host when relay_status names none; the build has no
 *  built-in account service, so there is none to fall back on. */
export const BUILT_IN_RELAY_HOST = '';

export async function readRelay(state: AgentsState, call: Invoke): Promise<void> {
  try {
    const r = bag(await call('relay_status'));
    state.relay = {
      enabled: r.enabled === true,
      // "Connected" only while connected.
      connected: r.connected === true,
      lastEventAt: typeof r.lastEventAt === 'number' && Number.isFinite(r.lastEventAt) ? r.lastEventAt : null,
      host: typeof r.host === 'string' ? r.host : undefined
    };
  } catch {
    // Polling tries again.
  }
}

export async function toggleRelay(state: AgentsState, call: Invoke): Promise<void> {
  if (state.relayBusy) return;
  state.relayBusy = true;
  const enabled = !state.relay.enabled;
  try {
    await call('relay_set_enabled', { enabled });
    state.relay = { ...state.relay, enabled, connected: enabled ? state.relay.connected : false };
    await readRelay(state, call);
  } catch (error) {
    state.status = messageOf(error);
  } finally {
    state.relayBusy = false;
  }
}

export function relayHost(state: AgentsState): string {
  const host = state.relay.host?.trim();
  return host ? host : BUILT_IN_RELAY_HOST;
}

export function lastEventText(at: number | null): string {
  if (at === null) return '';
  try {
    return new Intl.DateTimeFormat(currentLanguage(), { hour: '2-digit', minute: '2-digit', second: '2-digit' }).format(new Date(at));
  } catch {
    return new Date(at).toTimeString().slice(0, 8);
  }
}

export async function revealPlugin(state: AgentsState, call: Invoke): Promise<void> {
  try {
    await call('cloud_plugin_reveal');
  } catch (error) {
    state.status = messageOf(error);
  }
}

export function agentOf(id: string): AgentRow {
  return agentById(id) ?? AGENTS[0];
}
