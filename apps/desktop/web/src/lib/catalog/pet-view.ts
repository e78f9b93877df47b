// The settings page's view of the pet: the pet record with the account
// service's last reply folded in. Every account field is read defensively:
// a missing or malformed one takes its missing value, never an error.
import { isBag } from '../bag';
import { DEFAULT_PET_NAMES, FALLBACK_SPECIES, UNLOCK_LADDER, formatTogether, isSpecies, speciesLabel } from './pet-kinds';
import type { SpeciesId } from './pet-kinds';

/** The pet record as the native side gives it. */
export interface PetRecord {
  chosen?: unknown;
  species?: unknown;
  name?: unknown;
  pending?: unknown;
  note?: unknown;
  seenAt?: unknown;
  account?: unknown;
}

export interface UnlockView {
  id: string;
  level: number;
  label: string;
  earned: boolean;
  enabled: boolean;
  fresh: boolean;
  soon: boolean;
}

export interface PetView {
  chosen: boolean;
  species: SpeciesId;
  name: string;
  label: string;
  pending: unknown;
  note: unknown;
  level: number | null;
  stars: number;
  golden: boolean;
  together: string;
  days: number | null;
  foodKg: number | null;
  answers: number | null;
  daysToNext: number | null;
  nextLevel: number | null;
  unlocks: UnlockView[];
}

export const MAX_STARS = 20;

function member(value: unknown, key: string): unknown {
  return isBag(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

function finite(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function petView(record: PetRecord): PetView {
  const chosen = record.chosen === true;
  const species = isSpecies(record.species) ? record.species : FALLBACK_SPECIES;
  const name = (typeof record.name === 'string' ? record.name : '').trim() || DEFAULT_PET_NAMES[species];
  // The account only counts once a pet has been chosen.
  const account = chosen && isBag(record.account) ? record.account : undefined;
  const bond = member(account, 'bond');
  const sources = member(account, 'sources');
  const progress = member(account, 'progress');
  const unlocks = member(account, 'unlocks');
  const seenAt = finite(record.seenAt) ?? 0;

  const stars = finite(member(bond, 'stars'));
  const chosenAt = finite(member(member(account, 'pet'), 'chosenAt'));

  let soonGiven = false;
  const rungs = UNLOCK_LADDER.map((rung): UnlockView => {
    const got = member(unlocks, rung.id);
    const earned = isBag(got);
    const at = earned ? (finite(got.at) ?? 0) : 0;
    const soon = !earned && !soonGiven;
    if (soon) soonGiven = true;
    return {
      id: rung.id,
      level: rung.level,
      label: rung.label,
      earned,
      enabled: earned && got.enabled === true,
      fresh: earned && at > seenAt,
      soon
    };
  });

  return {
    chosen,
    species,
    name,
    label: speciesLabel(species),
    pending: record.pending,
    note: record.note,
    level: finite(member(bond, 'level')),
    stars: stars === null ? 0 : Math.min(MAX_STARS, Math.max(0, Math.floor(stars))),
    golden: member(member(unlocks, 'golden-name'), 'enabled') === true,
    together: chosenAt === null ? '' : formatTogether(chosenAt, false),
    days: finite(member(sources, 'days')),
    foodKg: finite(member(sources, 'foodKg')),
    answers: finite(member(sources, 'answers')),
    daysToNext: finite(member(progress, 'daysToNext')),
    nextLevel: finite(member(progress, 'nextLevel')),
    unlocks: rungs
  };
}
