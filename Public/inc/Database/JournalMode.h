// Switching a database object's file to the write-ahead log, shared by the user and the calendar
// databases' opening. Readers then never wait for a writer's batch, and a writer's commit appends to
// the log instead of rewriting pages in place.
#pragma once

class CSqliteTool;

// Sets the journal mode to WAL and, when that took, checkpoints the log at once. Both outcomes are
// logged under `function`; a failure leaves the file in its rollback journal, still usable.
void SetWalJournalMode(CSqliteTool& db, const char* logFile, const char* function);
