// The size of a table that has none stored. The floor and the planner draw such a table alike,
// and a new rectangle or booth from the planner gets it, which is what the backend then keeps.
export const DEFAULT_TABLE_SIZE = { width: 110, height: 90 } as const;
