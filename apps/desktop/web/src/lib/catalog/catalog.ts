// The fixed vocabulary the pages share about pets and agents.
export * from './pet-kinds';
export * from './agents';
export * from './pet-view';
