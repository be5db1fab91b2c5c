// One rule for the office and the companion, which stores aliases sent in plans.
export { MAX_ALIASES, normaliseAliases } from '@tellaro/protocol/worker-identity';
