// What the Dorvel and settings pages share beyond texts.
export * from './wardrobe';
export * from './quests';
export * from './update';
export * from './settings';
