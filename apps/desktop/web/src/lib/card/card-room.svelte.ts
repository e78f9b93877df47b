// The card page's state and its actions. Nothing is kept between visits:
// a load starts from "week", "story", "night" and the pet of pet_screen.
import { invoke as shellInvoke } from '$lib/shell/shell';
import { currentLanguage, text } from '$lib/i18n/i18n';
import {
  EMPTY_NUMBERS,
  browserOffsetSecs,
  isCardPet,
  novelsLine,
  postAddress,
  statsList,
  badgeText,
  periodLabel,
  pngBlob,
  type CardNumbers,
  type CardPet,
  type FormatId,
  type Invoke,
  type LookId,
  type Period
} from './card';
import { paintCard, type PaintInput } from './paint';

function messageOf(error: unknown, fallback = ''): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

export interface CardSeams {
  invoke: Invoke;
  paint: (input: PaintInput) => Promise<string>;
  writeClipboard: (blob: Blob) => Promise<void>;
  now: () => number; // Unix seconds
}

const defaultSeams: CardSeams = {
  invoke: shellInvoke as Invoke,
  paint: paintCard,
  writeClipboard: (blob) => navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]),
  now: () => Math.floor(Date.now() / 1000)
};

export class CardRoom {
  period = $state<Period>('week');
  pet = $state<CardPet>('clay');
  format = $state<FormatId>('story');
  look = $state<LookId>('night');
  showTokens = $state(true);
  showAgents = $state(true);
  numbers = $state<CardNumbers>(EMPTY_NUMBERS);
  note = $state('');
  busy = $state(false);

  #seams: CardSeams;

  constructor(seams: Partial<CardSeams> = {}) {
    this.#seams = { ...defaultSeams, ...seams };
  }

  get stats() {
    return statsList(this.numbers.numbers, this.showTokens);
  }
  get novels() {
    return novelsLine(this.numbers.numbers, this.showTokens, this.pet);
  }
  get line1() {
    return this.numbers.line1 ?? '';
  }
  get line2() {
    return this.numbers.line2 ?? '';
  }
  get badge() {
    return badgeText(this.numbers.badge);
  }
  get periodText() {
    return periodLabel(this.period, this.#seams.now(), browserOffsetSecs(), currentLanguage());
  }

  async start(): Promise<void> {
    try {
      const screen = await this.#seams.invoke<{ species?: unknown }>('pet_screen');
      if (screen && isCardPet(screen.species)) this.pet = screen.species;
    } catch {
      // keeps Clay
    }
    await this.load();
  }

  async load(): Promise<void> {
    try {
      const got = await this.#seams.invoke<CardNumbers>('card_numbers', {
        period: this.period,
        pet: this.pet,
        look: this.look,
        offsetSecs: browserOffsetSecs(),
        lang: currentLanguage()
      });
      this.numbers = got;
      this.note = '';
    } catch (error) {
      this.note = messageOf(error);
    }
  }

  choosePeriod(period: Period): void {
    this.period = period;
    void this.load();
  }
  chooseLook(look: LookId): void {
    this.look = look;
    void this.load();
  }
  chooseFormat(format: FormatId): void {
    this.format = format;
  }

  #paintInput(): PaintInput {
    return {
      format: this.format,
      look: this.look,
      pet: this.pet,
      periodLabel: this.periodText,
      badge: this.badge,
      line1: this.line1,
      line2: this.line2,
      novelsLine: this.novels,
      stats: this.stats
    };
  }

  async primary(): Promise<void> {
    if (this.format === 'embed') {
      this.note = text('card.noEmbed');
      return;
    }
    this.busy = true;
    this.note = '';
    try {
      const png = await this.#seams.paint(this.#paintInput());
      const path = await this.#seams.invoke<string>('save_card_png', { format: this.format, pngBase64: png });
      this.note = `${text('card.saved')} ${path}`;
    } catch (error) {
      this.note = messageOf(error);
    } finally {
      this.busy = false;
    }
  }

  async copyImage(): Promise<void> {
    this.busy = true;
    this.note = '';
    try {
      const png = await this.#seams.paint(this.#paintInput());
      await this.#seams.writeClipboard(pngBlob(png));
      this.note = text('card.copied');
    } catch (error) {
      this.note = messageOf(error, text('card.copyFail'));
    } finally {
      this.busy = false;
    }
  }

  async postOnX(): Promise<void> {
    this.note = '';
    try {
      await this.#seams.invoke('open_card_post', { url: postAddress(this.line1, this.line2) });
    } catch (error) {
      this.note = messageOf(error);
    }
  }
}
