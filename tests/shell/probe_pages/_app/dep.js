export const marker = 'probe-dep';
