const ROLE_LANE_LABEL: Readonly<Record<string, string>> = {
  researcher: 'Research Lane',
  developer: 'Development Lane',
  content: 'Communications Lane',
  designer: 'Design Lane',
  project: 'Project Lane',
};

/** The lane caption of a role; other roles have none. */
export function roleLaneLabel(role: string): string | undefined {
  return Object.hasOwn(ROLE_LANE_LABEL, role) ? ROLE_LANE_LABEL[role] : undefined;
}

const ROLE_SOURCE_PROFILE: Readonly<Record<string, string>> = {
  researcher: 'maya',
  developer: 'alex',
  content: 'sam',
  designer: 'lena',
  project: 'jordan',
};

/** The built-in worker whose lane (and capabilities) a custom worker of this role copies. */
export function roleSourceWorkerId(role: string): string | undefined {
  return Object.hasOwn(ROLE_SOURCE_PROFILE, role) ? ROLE_SOURCE_PROFILE[role] : undefined;
}
