// The fixed vocabulary the pages share about pets and agents.
export * from './species';
export * from './agents';
export * from './pet-view';
