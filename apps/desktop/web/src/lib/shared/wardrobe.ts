// The pet's wardrobe: items, slots, where each slot sits on each species,
// and which items a pet shows.
import { bag } from '../bag';
import { text } from '../i18n/i18n';
import type { SpeciesId } from '../catalog/pet-kinds';
import { ITEM_ART } from './wardrobe-art';

export const SLOTS = ['head', 'face', 'neck', 'back'] as const;
export type Slot = (typeof SLOTS)[number];

export interface WardrobeItem {
  readonly id: string;
  readonly slot: Slot;
  /** Translated at each read. */
  readonly label: string;
  readonly how: string;
  /** SVG elements, no outer svg element. */
  readonly art: string;
}

function item(id: string, slot: Slot): WardrobeItem {
  return Object.freeze(
    Object.defineProperties({ id, slot, art: ITEM_ART[id] } as WardrobeItem, {
      label: { enumerable: true, get: () => text(`item.${id}`) },
      how: { enumerable: true, get: () => text(`itemHow.${id}`) }
    })
  );
}

export const WARDROBE_ITEMS: readonly WardrobeItem[] = [
  item('knit-beanie', 'head'),
  item('golden-crown', 'head'),
  item('party-hat', 'head'),
  item('pumpkin-hat', 'head'),
  item('sailor-cap', 'head'),
  item('flower-crown', 'head'),
  item('round-glasses', 'face'),
  item('star-sunglasses', 'face'),
  item('bow-tie', 'neck'),
  item('knitted-scarf', 'neck'),
  item('dotted-bandana', 'neck'),
  item('founding-scarf', 'neck'),
  item('little-cape', 'back')
];

export function wardrobeItem(id: unknown): WardrobeItem | undefined {
  return WARDROBE_ITEMS.find((i) => i.id === id);
}

export interface Anchor {
  readonly x: number;
  readonly y: number;
  readonly rotate: number;
  readonly scale: number;
}

const at = (x: number, y: number, scale: number): Anchor => Object.freeze({ x, y, rotate: 0, scale });

/** Where an item of each slot sits on each species' drawing, and its size. */
export const SLOT_ANCHORS: Readonly<Record<SpeciesId, Readonly<Record<Slot, Anchor>>>> = {
  clay: { head: at(32, 18, 1), face: at(32, 33, 1), neck: at(32, 40, 1), back: at(24, 46, 1) },
  bit: { head: at(32, 18, 0.95), face: at(32, 33, 0.95), neck: at(32, 40, 0.95), back: at(22, 46, 0.95) },
  noir: { head: at(32, 18, 1), face: at(32, 34, 1), neck: at(32, 41, 1), back: at(22, 47, 1) },
  pip: { head: at(32, 18, 0.85), face: at(32, 28, 0.85), neck: at(32, 36, 0.85), back: at(24, 44, 0.85) },
  hop: { head: at(30, 28, 0.8), face: at(30, 36, 0.8), neck: at(30, 42, 0.8), back: at(22, 46, 0.8) },
  dip: { head: at(32, 16, 0.85), face: at(32, 27, 0.85), neck: at(32, 36, 0.85), back: at(22, 44, 0.85) },
  spike: { head: at(32, 24, 0.85), face: at(32, 34, 0.85), neck: at(32, 40, 0.85), back: at(32, 44, 0.8) },
  shelly: { head: at(32, 30, 0.9), face: at(32, 48, 0.75), neck: at(32, 44, 0.8), back: at(20, 40, 0.85) },
  caw: { head: at(32, 18, 0.85), face: at(32, 28, 0.85), neck: at(32, 36, 0.85), back: at(24, 44, 0.85) },
  duo: { head: at(24, 36, 0.7), face: at(28, 44, 0.7), neck: at(22, 42, 0.7), back: at(16, 44, 0.7) },
  gus: { head: at(32, 16, 0.9), face: at(32, 28, 0.9), neck: at(32, 36, 0.9), back: at(22, 42, 0.9) }
};

export type Equipped = Partial<Record<Slot, string>>;

export interface WearLayer {
  id: string;
  slot: Slot;
  behind: boolean;
  transform: string;
}

/** Drawing order: the back item first, then neck, face and head. */
const LAYER_ORDER: readonly Slot[] = ['back', 'neck', 'face', 'head'];

export function wearLayers(species: SpeciesId, equipped: Equipped | null | undefined): WearLayer[] {
  const anchors = SLOT_ANCHORS[species];
  const layers: WearLayer[] = [];
  if (!anchors) return layers;
  for (const slot of LAYER_ORDER) {
    const id = equipped?.[slot];
    const known = id ? wardrobeItem(id) : undefined;
    if (!known || known.slot !== slot) continue;
    const a = anchors[slot];
    layers.push({
      id: known.id,
      slot,
      behind: slot === 'back',
      // String(number) is the shortest decimal form: 0.95, 22, 0.8.
      transform: `translate(${a.x} ${a.y}) rotate(${a.rotate}) scale(${a.scale})`
    });
  }
  return layers;
}

/** The SVG elements of a group of layers, each item in its transform. */
export function layersMarkup(layers: readonly WearLayer[]): string {
  return layers.map((l) => `<g transform="${l.transform}">${wardrobeItem(l.id)?.art ?? ''}</g>`).join('');
}

export const OCTOBER = 10;

/** The items a pet shows this month; the stored equipment is not changed. */
export function effectiveEquipped(account: unknown, month: number): Equipped {
  const wardrobe = bag(bag(account).wardrobe);
  const stored = bag(wardrobe.equipped);
  const shown: Equipped = {};
  for (const slot of SLOTS) {
    const id = stored[slot];
    if (typeof id === 'string' && id) shown[slot] = id;
  }
  const seasonal = bag(bag(bag(account).unlocks)['seasonal-look']);
  const owned = bag(wardrobe.owned);
  if (seasonal.enabled === true && !shown.head && month === OCTOBER && typeof owned['pumpkin-hat'] === 'number') {
    shown.head = 'pumpkin-hat';
  }
  return shown;
}
