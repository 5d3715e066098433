// Game database: record files, locks, creation, upkeep.
