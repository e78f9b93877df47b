// Your pet, Wardrobe, Feed link and Feedback: the models the four sections
// draw and the commands behind their buttons.
import { bag, isBag, type Bag } from '../bag';
import { clipPetName } from '../catalog/pet-kinds';
import { petView, type PetRecord, type PetView } from '../catalog/pet-view';
import { pluralText, text } from '../i18n/i18n';
import { SLOTS, WARDROBE_ITEMS, effectiveEquipped, type Equipped, type Slot } from '../shared/wardrobe';
import { messageOf, type Clock, type Invoke, type TimerId } from './clock';

export { clipPetName };

function finite(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** The bond bar's fill, 0..1. */
export function bondFraction(record: PetRecord): number {
  const progress = bag(bag(record.account).progress);
  const fraction = finite(progress.fraction);
  if (fraction !== null) return Math.min(1, Math.max(0, fraction));
  const toNext = finite(progress.daysToNext);
  if (toNext !== null) return Math.min(1, Math.max(0.08, 1 - toNext / 10));
  return 0.5;
}

export interface PetSection {
  record: PetRecord | null;
  view: PetView | null;
  note: string;
  busy: boolean;
  renaming: boolean;
  picking: boolean;
}

export function petSection(): PetSection {
  return { record: null, view: null, note: '', busy: false, renaming: false, picking: false };
}

function noteOf(record: PetRecord): string {
  return typeof record.note === 'string' ? record.note : '';
}

function show(section: PetSection, reply: unknown, withNote: boolean): void {
  const record = bag(reply) as PetRecord;
  section.record = record;
  section.view = petView(record);
  if (withNote) section.note = noteOf(record);
}

/** pet_opened on opening (with its note), and quietly every 60 s. */
export async function openPet(section: PetSection, call: Invoke, quiet = false): Promise<void> {
  try {
    show(section, await call('pet_opened'), !quiet);
  } catch (error) {
    if (!quiet) section.note = messageOf(error);
  }
}

export function periodicAllowed(section: PetSection, visible: boolean): boolean {
  return !section.busy && !section.renaming && !section.picking && visible;
}

async function busyCall(section: PetSection, run: () => Promise<unknown>): Promise<boolean> {
  section.busy = true;
  try {
    show(section, await run(), true);
    return true;
  } catch (error) {
    section.note = messageOf(error);
    return false;
  } finally {
    section.busy = false;
  }
}

/** The picker's Switch, or Save in the rename form: the name cut to 16. */
export async function choosePet(section: PetSection, species: string, name: string, call: Invoke): Promise<void> {
  const ok = await busyCall(section, () => call('pet_choose', { species, name: clipPetName(name) }));
  if (ok) {
    section.renaming = false;
    section.picking = false;
  }
}

export async function toggleUnlock(section: PetSection, id: string, call: Invoke): Promise<void> {
  const row = section.view?.unlocks.find((u) => u.id === id);
  if (!row || !row.earned || section.busy) return;
  await busyCall(section, () => call('pet_unlock', { id, enabled: !row.enabled }));
}

export function toLevelText(view: PetView): string {
  if (view.daysToNext === null || view.daysToNext <= 0 || view.nextLevel === null) return '';
  return pluralText('yp.toLevel', view.daysToNext, { level: view.nextLevel });
}

// ---- wardrobe -----------------------------------------------------------

export interface WardrobeSection {
  record: PetRecord | null;
  note: string;
  changing: boolean;
  filter: 'all' | Slot;
}

export function wardrobeSection(): WardrobeSection {
  return { record: null, note: '', changing: false, filter: 'all' };
}

function accountOf(record: PetRecord | null): Bag {
  return record && record.chosen === true ? bag(record.account) : {};
}

export function ownedItem(record: PetRecord | null, id: string): boolean {
  return typeof bag(bag(accountOf(record).wardrobe).owned)[id] === 'number';
}

/** The set shown on the pet this month. */
export function shownSet(record: PetRecord | null, month: number): Equipped {
  return effectiveEquipped(accountOf(record), month);
}

export interface Quest {
  id: string;
  title: string;
  target: number;
  progress: number;
}

export function quests(record: PetRecord | null): Quest[] {
  const items = bag(accountOf(record).quests).items;
  if (!Array.isArray(items)) return [];
  return items.filter(isBag).map((q) => {
    const target = Math.max(1, finite(q.target) ?? 1);
    const progress = Math.min(target, finite(q.progress) ?? 0);
    const id = typeof q.id === 'string' ? q.id : '';
    const known = ['answer-10', 'connect-second', 'share-link', 'food-report', 'see-pet', 'shortcut', 'dorvel-style'];
    return { id, title: text(known.includes(id) ? `quest.${id}` : 'wd.weekly'), target, progress };
  });
}

export function community(record: PetRecord | null): { kg: number; goal: number; percent: number } {
  const c = bag(accountOf(record).community);
  const kgRaw = finite(c.kg);
  const kg = kgRaw === null ? 0 : Math.max(0, Math.floor(kgRaw));
  const goalRaw = finite(c.goal);
  const goal = goalRaw !== null && goalRaw > 0 ? Math.floor(goalRaw) : 500;
  return { kg, goal, percent: Math.min(100, Math.max(0, (kg / goal) * 100)) };
}

export function itemsOf(filter: 'all' | Slot) {
  return WARDROBE_ITEMS.filter((i) => filter === 'all' || i.slot === filter);
}

export { SLOTS, WARDROBE_ITEMS };

export async function openWardrobe(section: WardrobeSection, call: Invoke): Promise<void> {
  try {
    const record = bag(await call('pet_screen')) as PetRecord;
    section.record = record;
    section.note = noteOf(record);
  } catch (error) {
    section.note = messageOf(error);
  }
}

/** Wear (an item id) or Take off (an empty id). */
export async function equip(section: WardrobeSection, slot: Slot, itemId: string, call: Invoke): Promise<void> {
  if (section.changing) return;
  section.changing = true;
  try {
    const record = bag(await call('pet_equip', { slot, itemId })) as PetRecord;
    section.record = record;
    section.note = noteOf(record) || text('wd.saved');
  } catch (error) {
    section.note = messageOf(error);
  } finally {
    section.changing = false;
  }
}

// ---- feed link ----------------------------------------------------------

/** The social network's post page; the share text goes in its `text`. */
export const SHARE_POST_URL = 'https://twitter.com/intent/tweet';
export const COPIED_MS = 1600;

export interface FeedSection {
  url: string;
  sales: number;
  foodKg: number;
  ready: number;
  copied: boolean;
  timer?: TimerId;
}

export function feedSection(): FeedSection {
  return { url: '', sales: 0, foodKg: 0, ready: 0, copied: false };
}

export async function loadFeed(section: FeedSection, call: Invoke): Promise<void> {
  try {
    const r = bag(await call('feed_link'));
    section.url = typeof r.url === 'string' ? r.url : '';
    section.sales = finite(r.sales) ?? 0;
    section.foodKg = finite(r.foodKg) ?? 0;
    section.ready = finite(r.ready) ?? 0;
  } catch {
    // Zeros and the placeholder stay.
  }
}

/** The link as shown: without its web scheme. */
export function shownLink(url: string): string {
  return url.replace(/^https?:\/\//i, '');
}

/** The post page's address: only the share text is taken from outside,
 *  percent-encoded into the query. */
export function shareUrl(url: string): string {
  return `${SHARE_POST_URL}?text=${encodeURIComponent(text('feed.shareText', { url }))}`;
}

export type WriteClipboard = (value: string) => Promise<void>;

export async function copyLink(section: FeedSection, write: WriteClipboard, call: Invoke, clock: Clock): Promise<void> {
  if (!section.url) return;
  try {
    await write(section.url);
  } catch {
    return;
  }
  section.copied = true;
  clock.clear(section.timer);
  section.timer = clock.set(COPIED_MS, () => {
    section.copied = false;
  });
  call('pet_note_share', { via: 'copy' }).catch(() => {});
}

export async function shareLink(section: FeedSection, write: WriteClipboard, call: Invoke, clock: Clock): Promise<void> {
  if (!section.url) return;
  try {
    await call('open_url', { url: shareUrl(section.url) });
  } catch {
    await copyLink(section, write, call, clock);
  }
}

export function giftToGo(section: FeedSection): number {
  return Math.max(0, 3 - section.ready);
}

// ---- feedback -----------------------------------------------------------

export const FEEDBACK_MAX = 2000;
export const FEEDBACK_HIGHLIGHT = 1900;
export const FEEDBACK_MIN = 3;
export type FeedbackKind = 'idea' | 'bug' | 'other';

export interface FeedbackForm {
  kind: FeedbackKind;
  text: string;
  reply: boolean;
  sending: boolean;
  sent: boolean;
  status: string;
}

export function feedbackForm(): FeedbackForm {
  return { kind: 'idea', text: '', reply: true, sending: false, sent: false, status: '' };
}

export function canSend(form: FeedbackForm): boolean {
  return !form.sending && form.text.trim().length >= FEEDBACK_MIN;
}

export function counterText(form: FeedbackForm): string {
  return text('fb.count', { n: form.text.length, max: FEEDBACK_MAX });
}

export function counterHigh(form: FeedbackForm): boolean {
  return form.text.length > FEEDBACK_HIGHLIGHT;
}

export async function sendFeedback(form: FeedbackForm, email: string, lang: string, call: Invoke): Promise<void> {
  if (!canSend(form)) return;
  form.sending = true;
  try {
    await call('feedback_send', { kind: form.kind, text: form.text.trim(), replyOk: form.reply && email !== '', lang });
    form.sent = true;
    form.text = '';
  } catch (error) {
    form.status = messageOf(error).includes('limit') ? text('fb.limit') : text('fb.fail');
  } finally {
    form.sending = false;
  }
}

export function writeAnother(form: FeedbackForm): void {
  form.sent = false;
  form.status = '';
}
