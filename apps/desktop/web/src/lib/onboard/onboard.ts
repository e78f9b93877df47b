// The onboarding page's logic over plain state: the step it opens at, the
// pet and its place, connecting the agents found, the practice request and
// the finish. The page's view and the tests share it.
import { AGENTS, type AgentRow } from '../catalog/agents';
import { DEFAULT_PET_NAMES, SPECIES, clipPetName, isSpecies, petDisplayName, type SpeciesId } from '../catalog/pet-kinds';
import { cleanErrorText } from '../error-text';
import { text } from '../i18n/i18n';
import { PREVIEW_TIMING, isNotReady, type Invoke, type PreviewReply, type Timing } from '../connect/connect';

export const STEPS = [
  { step: 1, label: 'ob.step.pet', button: 'ob.continueWith' },
  { step: 2, label: 'ob.step.connect', button: 'ob.connectContinue' },
  { step: 3, label: 'ob.step.test', button: 'ob.continue' },
  { step: 4, label: 'ob.step.finish', button: 'ob.openDorvel' }
] as const;
export const STEP_COUNT = STEPS.length;

export const PLACES = ['attached', 'floating', 'desk'] as const;
export type Place = (typeof PLACES)[number];

/** The agents whose own panel can hand every action to the dorvel. */
export const AUTO_RUN_AGENTS: readonly string[] = ['windsurf', 'cursor', 'antigravity', 'grok'];

export type TryState = 'idle' | 'ask' | 'allowed' | 'denied';

export interface DetectedAgent {
  id: string;
  present: boolean;
}

export interface OnboardState {
  step: number;
  species: SpeciesId;
  name: string;
  cheer: number;
  busy: boolean;
  note: string;
  detected: DetectedAgent[];
  selected: Record<string, boolean>;
  autoRunOn: Record<string, boolean>;
  tryState: TryState;
  place: Place;
  shownOnDorvel: boolean;
}

export function startState(): OnboardState {
  return {
    step: 1,
    species: 'clay',
    name: 'Clay',
    cheer: 0,
    busy: false,
    note: '',
    detected: [],
    selected: {},
    autoRunOn: {},
    tryState: 'idle',
    place: 'attached',
    shownOnDorvel: false
  };
}

/** A step the native side answered, held to 1..4; anything else is 1. */
export function clampStep(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : 1;
  return Math.min(STEP_COUNT, Math.max(1, n));
}

function detectedList(value: unknown): DetectedAgent[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((row) => row && typeof row.id === 'string')
    .map((row) => ({ id: row.id as string, present: row.present === true }));
}

function present(state: OnboardState, id: string): boolean {
  return state.detected.some((agent) => agent.id === id && agent.present);
}

/** The catalogue's agents found on this machine, in catalogue order. */
export function foundAgents(state: OnboardState): AgentRow[] {
  return AGENTS.filter((agent) => present(state, agent.id));
}

/** The catalogue's agents not found, named in "Not installed: …". */
export function missingAgents(state: OnboardState): AgentRow[] {
  return AGENTS.filter((agent) => !present(state, agent.id));
}

/** The agent whose auto-run tip shows: the first selected auto-run agent
 *  whose auto-run was not turned on yet. */
export function autoRunTip(state: OnboardState): AgentRow | undefined {
  return foundAgents(state).find(
    (agent) => state.selected[agent.id] && AUTO_RUN_AGENTS.includes(agent.id) && !state.autoRunOn[agent.id]
  );
}

export function displayName(state: OnboardState): string {
  return petDisplayName(state.species, state.name);
}

export function mainButtonText(state: OnboardState): string {
  if (state.busy) return text('ag.oneMoment');
  const row = STEPS[clampStep(state.step) - 1];
  return text(row.button, { name: displayName(state) });
}

/** The page opens: the step, the agents found, the pet chosen before. */
export async function openPage(state: OnboardState, call: Invoke): Promise<void> {
  try {
    state.step = clampStep(await call<number>('onboard_step'));
  } catch {
    state.step = 1;
  }
  let detected: DetectedAgent[] = [];
  try {
    detected = detectedList(await call('detected_agents'));
  } catch {
    detected = [];
  }
  state.detected = detected;
  const selected: Record<string, boolean> = {};
  for (const agent of AGENTS) if (present(state, agent.id)) selected[agent.id] = true;
  state.selected = selected;
  try {
    const pet = await call<{ chosen?: boolean; species?: unknown; name?: unknown }>('pet_screen');
    if (pet?.chosen === true && isSpecies(pet.species)) {
      state.species = pet.species;
      state.name = typeof pet.name === 'string' ? clipPetName(pet.name) : DEFAULT_PET_NAMES[pet.species];
    }
  } catch {
    // The pet stays as the page starts it.
  }
}

/** "onboard_try_result": the practice card was answered on the dorvel. */
export function tryResult(state: OnboardState, payload: unknown): void {
  state.tryState = payload === 'allow' ? 'allowed' : 'denied';
  state.shownOnDorvel = false;
}

/** Every input of the name field keeps its first 16 characters. */
export function setName(state: OnboardState, input: string): void {
  state.name = clipPetName(input);
}

export async function chooseSpecies(state: OnboardState, species: SpeciesId, call: Invoke): Promise<void> {
  const previousDefault = DEFAULT_PET_NAMES[state.species];
  state.species = species;
  if (state.name.trim() === '' || state.name === previousDefault) state.name = DEFAULT_PET_NAMES[species];
  state.cheer += 1;
  await call('pet_choose', { species, name: clipPetName(state.name) }).catch(() => {});
}

export async function choosePlace(state: OnboardState, place: Place, call: Invoke): Promise<void> {
  state.place = place;
  await call('set_dorvel_style', { style: place }).catch(() => {});
}

async function savePet(state: OnboardState, call: Invoke): Promise<boolean> {
  try {
    const saved = await call<{ species?: unknown; name?: unknown }>('pet_choose', {
      species: state.species,
      name: clipPetName(state.name)
    });
    if (saved && isSpecies(saved.species)) {
      state.species = saved.species;
      if (typeof saved.name === 'string') state.name = clipPetName(saved.name);
    }
    return true;
  } catch (error) {
    state.note = cleanErrorText(error);
    return false;
  }
}

async function previewOf(id: string, call: Invoke, timing: Timing): Promise<PreviewReply | null> {
  const [cmd, args] = id === 'claude' ? ['claude_preview', {}] : ['user_hook_preview', { agent: id }];
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await call<PreviewReply>(cmd, args);
    } catch (error) {
      if (!isNotReady(error) || attempt >= timing.attempts) return null;
    }
    await timing.sleep(timing.spacingMs);
  }
}

/** One agent connected: its preview (retried while the program is not
 *  ready), then the apply of exactly that preview. */
export async function connectAgent(id: string, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<boolean> {
  const preview = await previewOf(id, call, timing);
  if (!preview || preview.blocked) return false;
  try {
    if (id === 'claude') await call('claude_apply', { diffHash: preview.diffHash });
    else await call('user_hook_apply', { agent: id, diffHash: preview.diffHash });
    return true;
  } catch {
    return false;
  }
}

async function connectSelected(state: OnboardState, call: Invoke, timing: Timing): Promise<void> {
  const failed: string[] = [];
  for (const agent of foundAgents(state)) {
    if (!state.selected[agent.id]) continue;
    if (!(await connectAgent(agent.id, call, timing))) failed.push(agent.name);
  }
  state.note = failed.length ? text('ob.couldNotList', { list: failed.join(', ') }) : '';
}

export function toggleAgent(state: OnboardState, id: string): void {
  state.selected = { ...state.selected, [id]: !state.selected[id] };
}

export async function turnOnAutoRun(state: OnboardState, call: Invoke): Promise<void> {
  try {
    const list = await call<unknown>('recommend_auto_run');
    const on = { ...state.autoRunOn };
    for (const agent of foundAgents(state)) {
      if (state.selected[agent.id] && AUTO_RUN_AGENTS.includes(agent.id)) on[agent.id] = true;
    }
    state.autoRunOn = on;
    if (Array.isArray(list) && list.length > 0) state.note = '';
  } catch (error) {
    state.note = cleanErrorText(error);
  }
}

export async function sendPractice(state: OnboardState, call: Invoke): Promise<void> {
  state.tryState = 'ask';
  try {
    await call('onboard_try_card', { species: state.species, name: clipPetName(state.name) });
    state.shownOnDorvel = true;
  } catch {
    // No dorvel to show it on: the page shows the request itself.
    state.shownOnDorvel = false;
  }
}

/** The inline request's own buttons: answered on the page only. */
export function answerInline(state: OnboardState, allow: boolean): void {
  state.tryState = allow ? 'allowed' : 'denied';
}

export function back(state: OnboardState): void {
  if (state.step > 1) state.step -= 1;
}

/** The footer's main button. */
export async function mainButton(state: OnboardState, call: Invoke, timing: Timing = PREVIEW_TIMING): Promise<void> {
  if (state.busy) return;
  state.busy = true;
  state.note = '';
  try {
    const step = clampStep(state.step);
    if (step === 1) {
      if (!(await savePet(state, call))) return;
    } else if (step === 2) {
      await connectSelected(state, call, timing);
    } else if (step === 4) {
      await call('set_dorvel_style', { style: state.place }).catch(() => {});
      try {
        await call('onboard_finish');
      } catch (error) {
        state.note = cleanErrorText(error);
        await call('reveal_dorvel').catch(() => {});
      }
      return;
    }
    state.step = step + 1;
  } finally {
    state.busy = false;
  }
}

export { SPECIES };
