// The settings page's live state: the copy of the settings, the current
// section, and each section's state, with the opening sequence and the one
// save call every change makes. The logic lives in the plain modules.
import { app, invoke, listen } from '../shell/shell';
import { currentLanguage, languageIsChosen, setLanguage, text, matchLanguage } from '../i18n/i18n';
import { SETTINGS_SECTIONS } from '../shared/settings';
import { UPDATE_KEY } from '../shared/update';
import { applyStyleView, applyView, saveArgs, startCopy, type SettingsCopy } from './copy';
import { confirmState, press } from './confirm';
import { realClock, messageOf, type Clock, type Invoke } from './clock';
import * as line from './update-line';
import * as agents from './agents';
import * as pets from './pet-sections';

export const SECTIONS = [...SETTINGS_SECTIONS, 'Feedback'] as const;
export type Section = (typeof SECTIONS)[number];
export const NAV_KEYS: Readonly<Record<string, string>> = {
  General: 'page.general',
  'Your pet': 'page.pet',
  Wardrobe: 'page.wardrobe',
  Agents: 'page.agents',
  Approvals: 'page.approvals',
  Dorvel: 'page.dorvel',
  'Sounds & alerts': 'page.sounds',
  'Feed link': 'page.feed',
  Feedback: 'page.feedback'
};

export const PET_POLL_MS = 60_000;

function isSection(value: unknown): value is Section {
  return typeof value === 'string' && (SECTIONS as readonly string[]).includes(value);
}

export class SettingsPage {
  copy = $state<SettingsCopy>(startCopy());
  /** No save goes out before settings_view answered once. */
  viewed = $state(false);
  viewFailed = $state(false);
  section = $state<Section>('Approvals');
  running = $state('');
  update = $state(line.updateLine());
  remove = $state(confirmState());
  removeText = $state('');
  logsFailed = $state(false);
  agents = $state(agents.agentsState());
  pet = $state(pets.petSection());
  wardrobe = $state(pets.wardrobeSection());
  feed = $state(pets.feedSection());
  feedback = $state(pets.feedbackForm());
  /** The account's e-mail address for the reply switch; none is known here. */
  email = $state('');

  #call: Invoke;
  #clock: Clock;
  #stops: (() => void)[] = [];
  #relayTimer: ReturnType<typeof setInterval> | undefined;
  #petTimer: ReturnType<typeof setInterval> | undefined;
  #petStops: (() => void)[] = [];

  constructor(call: Invoke = invoke, clock: Clock = realClock) {
    this.#call = call;
    this.#clock = clock;
  }

  get clock(): Clock {
    return this.#clock;
  }

  get call(): Invoke {
    return this.#call;
  }

  async open(): Promise<void> {
    const call = this.#call;
    call('agent_capabilities')
      .then((list) => {
        if (Array.isArray(list)) this.agents.capabilities = list;
      })
      .catch(() => {});
    call('page_ready', { page: 'settings' }).catch(() => {});
    this.running = await app.getVersion().then((v) => (typeof v === 'string' ? v : ''), () => '');
    line.readNotice(this.update, this.running);
    call('update_previous_info')
      .then((info) => {
        const v = (info as { version?: unknown } | null)?.version;
        if (typeof v === 'string' && v) this.update.previous = v;
      })
      .catch(() => {});
    const onStorage = (event: StorageEvent) => {
      if (event.key === UPDATE_KEY) line.readNotice(this.update, this.running);
    };
    window.addEventListener('storage', onStorage);
    this.#stops.push(() => window.removeEventListener('storage', onStorage));
    this.#stops.push(listen('update_ready', (p) => line.onReady(this.update, p, this.#clock)));
    this.#stops.push(listen('update_progress', (p) => line.onProgress(this.update, p)));

    await this.readView(false);

    void pets.loadFeed(this.feed, call);
    void this.loadAgents();
    try {
      const section = await call('settings_section');
      if (isSection(section)) this.show(section);
    } catch {
      // The page stays on Approvals.
    }
    await agents.loadDetected(this.agents, call);
    await agents.loadSelftest(this.agents, call);
    try {
      await call('update_status');
    } catch {
      // The line keeps its text.
    }
    this.update.text = text('upd.restart');
    this.#stops.push(listen('dorvel-style', () => void this.readView(true)));
  }

  /** The whole view on the first answer; on a dorvel-style event only the
   *  window's look. */
  async readView(styleOnly: boolean): Promise<void> {
    try {
      const reply = await this.#call('settings_view');
      if (styleOnly && this.viewed) applyStyleView(this.copy, reply);
      else applyView(this.copy, reply);
      this.viewed = true;
      this.viewFailed = false;
    } catch {
      if (!this.viewed) this.viewFailed = true;
    }
  }

  close(): void {
    for (const stop of this.#stops.splice(0)) stop();
    this.stopRelay();
    this.stopPet();
  }

  /** Every control: change the copy, then save all of it. */
  change(edit: (copy: SettingsCopy) => void): void {
    edit(this.copy);
    this.save();
  }

  save(): void {
    if (!this.viewed) return;
    this.#call('save_settings', saveArgs(this.copy)).catch(() => {});
  }

  show(section: Section): void {
    this.section = section;
    this.stopPet();
    if (section === 'Your pet') this.startPet();
    if (section === 'Wardrobe') void pets.openWardrobe(this.wardrobe, this.#call);
    this.pollRelay();
  }

  // ---- General ----

  languageChoice(): string {
    return languageIsChosen() ? currentLanguage() : 'system';
  }

  chooseLanguage(value: string): void {
    const code = value === 'system' ? undefined : matchLanguage(value);
    const shown = setLanguage(code ?? null);
    const word = code ?? 'system';
    this.#call('set_tray_language', { language: word }).catch(() => {});
    // In the new language, which shows once its table is in.
    void shown.then(() => (this.update.text = text('upd.restart')));
    this.change((c) => (c.general.language = word));
  }

  async removeEverywhere(): Promise<void> {
    if (!press(this.remove, this.#clock)) return;
    try {
      await this.#call('remove_agent_hooks');
      this.removeText = text('gen.removeAllDone');
    } catch (error) {
      this.removeText = messageOf(error);
    } finally {
      this.remove.running = false;
    }
  }

  async openLogs(): Promise<void> {
    this.logsFailed = false;
    try {
      await this.#call('open_logs_folder');
    } catch {
      this.logsFailed = true;
    }
  }

  checkNow(): Promise<void> {
    return line.checkNow(this.update, this.#call, this.#clock, this.running);
  }

  restartNow(): Promise<void> {
    return line.restartNow(this.update);
  }

  rollback(): Promise<void> {
    return line.pressRollback(this.update, this.#call, this.#clock);
  }

  listen(name: string, volume: number, pack: string): void {
    this.#call('play_minimal', { name, volume, pack }).catch(() => {});
  }

  // ---- Agents ----

  #autoRun = () => (this.viewed ? this.copy.autoRun : undefined);

  hooks(): agents.RunHooks {
    return {
      call: this.#call,
      clock: this.#clock,
      listen: (name, handler) => listen(name, handler),
      reload: async () => {
        await this.loadAgents();
        await agents.loadSelftest(this.agents, this.#call);
      }
    };
  }

  async loadAgents(): Promise<void> {
    await agents.loadAgents(this.agents, this.#call, this.#autoRun);
    this.pollRelay();
  }

  rowOf(id: string): agents.RowState {
    const a = this.agents;
    return agents.rowState(id, a.overview, a.detected, a.selftest, this.#autoRun());
  }

  choose(id: string): void {
    this.agents.chosen = id;
    this.pollRelay();
  }

  connect(ids: string[]): Promise<void> {
    return agents.runConnect(this.agents, ids, this.hooks());
  }

  disconnect(id: string): Promise<void> {
    return agents.disconnect(this.agents, id, this.hooks());
  }

  toggleAutoRun(id: string): void {
    this.change((c) => (c.autoRun = c.autoRun.includes(id) ? c.autoRun.filter((x) => x !== id) : [...c.autoRun, id]));
  }

  /** relay_status at once and every 3 s while Agents shows Claude Code. */
  pollRelay(): void {
    const wanted = this.section === 'Agents' && this.agents.chosen === 'claude';
    if (wanted && this.#relayTimer === undefined) {
      void agents.readRelay(this.agents, this.#call);
      this.#relayTimer = this.#clock.every(agents.RELAY_POLL_MS, () => void agents.readRelay(this.agents, this.#call));
    } else if (!wanted) {
      this.stopRelay();
    }
  }

  stopRelay(): void {
    this.#clock.stop(this.#relayTimer);
    this.#relayTimer = undefined;
  }

  async copyHost(write: pets.WriteClipboard): Promise<void> {
    try {
      await write(agents.relayHost(this.agents));
    } catch {
      return;
    }
    this.agents.hostCopied = true;
    this.#clock.set(agents.HOST_COPIED_MS, () => (this.agents.hostCopied = false));
  }

  // ---- Your pet ----

  startPet(): void {
    void pets.openPet(this.pet, this.#call);
    const visible = () => typeof document === 'undefined' || document.visibilityState !== 'hidden';
    const quietly = () => {
      if (pets.periodicAllowed(this.pet, visible())) void pets.openPet(this.pet, this.#call, true);
    };
    this.#petTimer = this.#clock.every(PET_POLL_MS, quietly);
    if (typeof window !== 'undefined') {
      window.addEventListener('focus', quietly);
      document.addEventListener('visibilitychange', quietly);
      this.#petStops.push(() => window.removeEventListener('focus', quietly));
      this.#petStops.push(() => document.removeEventListener('visibilitychange', quietly));
    }
  }

  stopPet(): void {
    this.#clock.stop(this.#petTimer);
    this.#petTimer = undefined;
    for (const stop of this.#petStops.splice(0)) stop();
  }
}
