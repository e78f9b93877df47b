// Weekly quest labels and the community food line.
import { bag } from '../bag';
import { liveTexts, text } from '../i18n/i18n';

export const QUEST_IDS = [
  'answer-10',
  'connect-second',
  'share-link',
  'food-report',
  'see-pet',
  'shortcut',
  'dorvel-style'
] as const;
export type QuestId = (typeof QUEST_IDS)[number];

/** Translated anew at every read. */
export const questLabels: Readonly<Record<QuestId, string>> = liveTexts(
  Object.fromEntries(QUEST_IDS.map((id) => [id, `quest.${id}`])) as Record<QuestId, string>
);

/** The goal shown when the account gives none. */
export const COMMUNITY_GOAL_KG = 500;

/** The account's `community` record: {kg, goal}; either may be missing. */
export function communityLine(account: unknown): string {
  const community = bag(bag(account).community);
  const got = community.kg;
  const goal = community.goal;
  const kg = typeof got === 'number' && Number.isFinite(got) ? Math.max(0, Math.floor(got)) : 0;
  const target =
    typeof goal === 'number' && Number.isFinite(goal) && goal > 0 ? Math.floor(goal) : COMMUNITY_GOAL_KG;
  return text('wardrobe.community', { kg, goal: target });
}
