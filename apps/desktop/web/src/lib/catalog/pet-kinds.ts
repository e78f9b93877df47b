// The pet species: their order in every picker, default names, labels and
// the rules for a pet's name.
import { formatDate, liveTexts, text } from '../i18n/i18n';
import { SPECIES_ART } from './pet-kinds-art';

export const SPECIES = ['clay', 'bit', 'noir', 'pip', 'hop', 'dip', 'spike', 'shelly', 'caw', 'duo', 'gus'] as const;
export type SpeciesId = (typeof SPECIES)[number];

/** Wherever a species id is unknown. */
export const FALLBACK_SPECIES: SpeciesId = 'clay';

export const DEFAULT_PET_NAMES: Readonly<Record<SpeciesId, string>> = {
  clay: 'Clay',
  bit: 'Bit',
  noir: 'Noir',
  pip: 'Pip',
  hop: 'Hop',
  dip: 'Dip',
  spike: 'Spike',
  shelly: 'Shelly',
  caw: 'Caw',
  duo: 'Duo',
  gus: 'Gus'
};

const labelKeys = Object.fromEntries(SPECIES.map((id) => [id, `species.${id}`])) as Record<SpeciesId, string>;

/** Translated anew at every read. */
export const speciesLabels: Readonly<Record<SpeciesId, string>> = liveTexts(labelKeys);

export const speciesArt: Readonly<Record<SpeciesId, string>> = SPECIES_ART;

const known: ReadonlySet<string> = new Set(SPECIES);

export function isSpecies(id: unknown): id is SpeciesId {
  return typeof id === 'string' && known.has(id);
}

export function speciesLabel(id: unknown): string {
  return text(labelKeys[isSpecies(id) ? id : FALLBACK_SPECIES]);
}

export const PET_NAME_MAX = 16;

/** The first 16 code points, not UTF-16 units; nothing trimmed. */
export function clipPetName(name: string): string {
  return Array.from(name).slice(0, PET_NAME_MAX).join('');
}

export function petDisplayName(species: unknown, name: string): string {
  const shown = clipPetName(name).trim();
  return shown || DEFAULT_PET_NAMES[isSpecies(species) ? species : FALLBACK_SPECIES];
}

/** A Unix time in seconds as a short date; empty for no time. */
export function formatTogether(seconds: unknown, utc = false): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return '';
  return formatDate(new Date(seconds * 1000), utc);
}

export interface UnlockRung {
  readonly id: string;
  readonly level: number;
  readonly label: string;
}

const ladder: ReadonlyArray<readonly [string, number]> = [
  ['hello-wave', 1],
  ['sleepy-nap', 2],
  ['happy-chirp', 3],
  ['stretch', 4],
  ['night-light', 5],
  ['pet-the-pet', 6],
  ['victory-dance', 7],
  ['knit-beanie', 8],
  ['seasonal-look', 9],
  ['golden-name', 10]
];

/** The behaviours a pet unlocks by bond level; labels translate at each read. */
export const UNLOCK_LADDER: readonly UnlockRung[] = ladder.map(([id, level]) =>
  Object.freeze(
    Object.defineProperty({ id, level } as UnlockRung, 'label', {
      enumerable: true,
      get: () => text(`unlock.${id}`)
    })
  )
);
