// Tuning-database stand-in (filled in with the database access).
