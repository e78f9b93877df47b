// The sounds page's fixed data and what its buttons do, apart from any
// view: the pack cards, the cue cards with their starting switches, and the
// press of a play button. The page's texts are English only.

export interface PackCard {
  id: string;
  name: string;
  description: string;
  tag: string;
  tagColour: string;
}

export interface CueCard {
  /** The cue's name on the native side; its file is "<file>.wav". */
  file: string;
  name: string;
  when: string;
  colour: string;
  description: string;
  onAtStart: boolean;
}

export const PACKS: readonly PackCard[] = [
  { id: 'minimal', name: 'Minimal', description: 'Soft pitched clicks with their own rhythm per state.', tag: 'Default', tagColour: '#30D158' },
  { id: 'glass', name: 'Glass', description: 'The Glass files are in the repo. Play on this page uses Minimal.', tag: 'Ships as wav', tagColour: '#AFADA8' },
  { id: 'wood', name: 'Wood', description: 'Not rendered in this build.', tag: 'Later', tagColour: '#8F8D89' },
  { id: 'paws', name: 'Paws', description: 'Not rendered in this build.', tag: 'Later', tagColour: '#FFC46B' }
];

/** The pack card always shown selected. */
export const SELECTED_PACK = 'minimal';

export const CUES: readonly CueCard[] = [
  { file: 'needs-you', name: 'Needs you', when: 'Permission request', colour: '#FF9F0A', description: 'Two notes going up.', onAtStart: true },
  { file: 'question', name: 'Has a question', when: 'Agent asks you something', colour: '#FFB547', description: 'Three light notes rising.', onAtStart: true },
  { file: 'done', name: 'Done', when: 'Task finished', colour: '#30D158', description: 'A short landing phrase.', onAtStart: true },
  { file: 'allowed', name: 'Allowed', when: 'You approved', colour: '#64A8FF', description: 'One tiny click.', onAtStart: true },
  { file: 'denied', name: 'Denied', when: 'You said no', colour: '#8F8D89', description: 'Two notes stepping down.', onAtStart: true },
  { file: 'error', name: 'Something broke', when: 'Agent error', colour: '#FF453A', description: 'Two low taps.', onAtStart: true },
  { file: 'started', name: 'Started', when: 'Agent picks up a task', colour: '#5E9EFF', description: 'Off by default when events are wired.', onAtStart: false },
  { file: 'usage-limit', name: 'Usage limit near', when: '90% of a plan limit', colour: '#FFC46B', description: 'Two even pulses.', onAtStart: true },
  { file: 'offline', name: 'Agent went quiet', when: 'Hook or agent unreachable', colour: '#666461', description: 'A soft descending pair.', onAtStart: true }
];

export const TEXTS = {
  title: 'How the pets sound',
  intro:
    'Press play to hear a Minimal file. These buttons ignore the dorvel mute. The dorvel plays a sound when a request, question, allow, deny, done, or error actually happens, and its mute button silences those. Started stays off. Usage limit and Offline wait for a live event.',
  packGroup: 'Sound pack',
  firstStatus: 'Press play. Nothing plays by itself.',
  switchedOff: 'That sound is off on this page. Turn it on to hear the file.',
  playing: 'Playing the Minimal file.',
  footnote: 'Glass ships as wav and is not the play button. Wood and Paws are not rendered. Volume follows Windows.'
} as const;

/** The decorative bars of every cue card, in pixels. */
export const BAR_HEIGHTS: readonly number[] = [8, 16, 12, 20, 10];

/** How long the pressed cue counts as playing after its command answered. */
export const PLAYING_MS = 700;

export const playLabel = (cue: CueCard) => `Play ${cue.name}`;
export const switchLabel = (cue: CueCard) => `${cue.name} sound`;
export const fileName = (cue: CueCard) => `${cue.file}.wav`;

/** Each cue's switch as a page load starts it. */
export function startingSwitches(): Record<string, boolean> {
  return Object.fromEntries(CUES.map((cue) => [cue.file, cue.onAtStart]));
}

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** What a press of a cue's play button does: `status` gets each status
 *  text in turn; the promise ends when the command has answered. A cue
 *  whose switch is off calls nothing. Answers whether the command went
 *  through. */
export async function pressPlay(
  cue: CueCard,
  switchedOn: boolean,
  invoke: Invoke,
  status: (text: string) => void
): Promise<boolean> {
  if (!switchedOn) {
    status(TEXTS.switchedOff);
    return false;
  }
  status(TEXTS.playing);
  try {
    // No volume: the file plays at full volume, whatever the settings say.
    await invoke('play_minimal', { name: cue.file, pack: 'minimal' });
    return true;
  } catch (error) {
    status(error instanceof Error ? error.message : String(error));
    return false;
  }
}
