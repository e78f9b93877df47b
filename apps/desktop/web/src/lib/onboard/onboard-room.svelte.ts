// The onboarding page's live state; nothing of it outlives the page.
import { invoke, listen } from '$lib/shell/shell';
import type { SpeciesId } from '$lib/catalog/pet-kinds';
import { PREVIEW_TIMING, type Invoke, type Timing } from '$lib/connect/connect';
import {
  answerInline,
  back,
  choosePlace,
  chooseSpecies,
  mainButton,
  openPage,
  sendPractice,
  setName,
  startState,
  toggleAgent,
  tryResult,
  turnOnAutoRun,
  type OnboardState,
  type Place
} from './onboard';

export class OnboardRoom {
  state = $state<OnboardState>(startState());

  #call: Invoke;
  #timing: Timing;

  constructor(call: Invoke = invoke, timing: Timing = PREVIEW_TIMING) {
    this.#call = call;
    this.#timing = timing;
  }

  /** Listens for the practice card's answer, then loads; answers the stop. */
  open(): () => void {
    const stop = listen('onboard_try_result', (payload) => tryResult(this.state, payload));
    void openPage(this.state, this.#call);
    return stop;
  }

  main = () => mainButton(this.state, this.#call, this.#timing);
  back = () => back(this.state);
  species = (id: SpeciesId) => chooseSpecies(this.state, id, this.#call);
  place = (id: Place) => choosePlace(this.state, id, this.#call);
  name = (input: string) => setName(this.state, input);
  toggle = (id: string) => toggleAgent(this.state, id);
  autoRun = () => turnOnAutoRun(this.state, this.#call);
  practice = () => sendPractice(this.state, this.#call);
  answer = (allow: boolean) => answerInline(this.state, allow);
  language = (code: string) => {
    this.#call('set_tray_language', { language: code }).catch(() => {});
  };
}
