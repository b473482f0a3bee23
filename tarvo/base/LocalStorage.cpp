/*
 * Keeps one process-wide SQLite connection and its prepared statements in s_store.
 * localStorageInit opens the database, creates the table and prepares every statement, and on any
 * failure closes everything again so the store stays closed. Each operation checks s_store.open,
 * binds its parameters by length, steps the statement and resets it before returning, so the same
 * statement can be reused by the next call. bindText, columnText and stepToDone hold the shared
 * rules for binding, copying text out and judging a step that returns no rows.
 */
#include "base/LocalStorage.h"

#include "base/Log.h"
#include "base/StringUtils.h"
#include "base/SystemPath.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

// The statements are prepared once against db and live until closeStore finalizes them; open is
// set only after every one of them was prepared.
struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* clear = nullptr;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* count = nullptr;
    bool open = false;
};

Store s_store;

// Goes through the engine log, so an installed log sink also sees these messages.
void printError(const char* text) {
    tarvo2d::writeLogText(tarvo2d::LogStream::Out, text, strlen(text));
}

// sqlite3_finalize and sqlite3_close_v2 accept null, so this also cleans up after an
// initialization that failed halfway.
void closeStore() {
    for (sqlite3_stmt** stmt : {&s_store.get, &s_store.set, &s_store.remove, &s_store.clear, &s_store.keys,
                                &s_store.count}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close_v2(s_store.db);
    s_store.db = nullptr;
    s_store.open = false;
}

bool bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // By its length: a NUL inside is part of the text.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        // SQLite takes the byte count as an int, so a longer text fails to bind instead of being
        // cut short.
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement
    // is stepped.
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

// Copies column 0 of the current row as text, all its bytes; false when the
// column holds no text.
bool columnText(sqlite3_stmt* stmt, std::string* out) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text == nullptr) {
        return false;
    }
    // The length after the text was fetched (SQLite's rule for the pair).
    const int length = sqlite3_column_bytes(stmt, 0);
    out->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length > 0 ? length : 0));
    return true;
}

// Runs a statement that returns no rows; each call is judged on its own and
// the statement is always reset for the next use.
bool stepToDone(sqlite3_stmt* stmt, bool bound) {
    // When binding failed, the statement is not stepped at all, only reset.
    const bool ok = bound && sqlite3_step(stmt) == SQLITE_DONE;
    const bool reset = sqlite3_reset(stmt) == SQLITE_OK;
    // Clearing the bindings keeps the last key and value from lingering into the next use.
    sqlite3_clear_bindings(stmt);
    return ok && reset;
}

}  // namespace

bool localStorageInit(const std::string& fullpath) {
    if (s_store.open) {
        return true;
    }
    // SQLite takes the name as a C string: a name holding a NUL would open
    // the database named by its part before the NUL, so it opens nothing.
    const char* path = fullpath.empty() ? ":memory:" : fullpath.c_str();
    if (!fullpath.empty() && !tarvo2d::isSystemPath(fullpath)) {
        printError("Error initializing DB\n");
        return false;
    }
    // sqlite3_open can hand back a handle even when it fails, so closeStore is needed to release
    // it.
    if (sqlite3_open(path, &s_store.db) != SQLITE_OK) {
        printError("Error initializing DB\n");
        closeStore();
        return false;
    }
    sqlite3_stmt* create = nullptr;
    bool created = sqlite3_prepare_v2(s_store.db, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);",
                                      -1, &create, nullptr) == SQLITE_OK;
    created = created && sqlite3_step(create) == SQLITE_DONE;
    // The finalize runs even when prepare or step failed, so the temporary statement is always
    // released; a failed finalize also counts as a failure.
    created = sqlite3_finalize(create) == SQLITE_OK && created;
    if (!created) {
        printError("Error in CREATE TABLE\n");
        closeStore();
        return false;
    }
    const struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {
        {&s_store.get, "SELECT value FROM data WHERE key=?;"},
        {&s_store.set, "REPLACE INTO data (key, value) VALUES (?,?);"},
        {&s_store.remove, "DELETE FROM data WHERE key=?;"},
        {&s_store.clear, "DELETE FROM data;"},
        {&s_store.keys, "SELECT key FROM data ORDER BY ROWID ASC;"},
        {&s_store.count, "SELECT COUNT(*) FROM data;"},
    };
    for (const auto& statement : statements) {
        if (sqlite3_prepare_v2(s_store.db, statement.sql, -1, statement.stmt, nullptr) != SQLITE_OK) {
            printError("Error initializing DB\n");
            // Closing here also finalizes the statements that were prepared before this one.
            closeStore();
            return false;
        }
    }
    s_store.open = true;
    return true;
}

void localStorageFree() {
    if (s_store.open) {
        closeStore();
    }
}

bool localStorageIsOpen() {
    return s_store.open;
}

bool localStorageSetItem(const std::string& key, const std::string& value) {
    bool ok = false;
    // Text that is not UTF-8 would read back changed: refused, the store
    // left as it was.
    if (s_store.open && tarvo2d::isUtf8Text(key) && tarvo2d::isUtf8Text(value)) {
        // Key is parameter 1 and value parameter 2; REPLACE deletes an existing row and inserts a
        // new one, which gives the key a new row id.
        const bool bound = bindText(s_store.set, 1, key) && bindText(s_store.set, 2, value);
        ok = stepToDone(s_store.set, bound);
    }
    if (!ok) {
        printError("Error in localStorage.setItem()\n");
    }
    return ok;
}

bool localStorageGetItem(const std::string& key, std::string* outItem) {
    if (!s_store.open) {
        printError("Error in localStorage.getItem()\n");
        return false;
    }
    sqlite3_stmt* stmt = s_store.get;
    // Reset first, in case an earlier use left the statement partway through its rows.
    bool ok = sqlite3_reset(stmt) == SQLITE_OK && bindText(stmt, 1, key);
    bool found = false;
    if (ok) {
        const int step = sqlite3_step(stmt);
        // SQLITE_DONE here means the key is absent: ok stays true and found stays false, so the
        // call answers false without printing an error.
        if (step == SQLITE_ROW) {
            std::string value;
            found = columnText(stmt, &value);
            if (found && outItem != nullptr) {
                *outItem = std::move(value);
            }
        } else if (step != SQLITE_DONE) {
            ok = false;
        }
    }
    // Reset only after the text was copied: it belongs to the statement.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!ok) {
        printError("Error in localStorage.getItem()\n");
        return false;
    }
    return found;
}

bool localStorageRemoveItem(const std::string& key) {
    bool ok = false;
    if (s_store.open) {
        ok = stepToDone(s_store.remove, bindText(s_store.remove, 1, key));
    }
    if (!ok) {
        printError("Error in localStorage.removeItem()\n");
    }
    return ok;
}

bool localStorageClear() {
    bool ok = false;
    if (s_store.open) {
        ok = stepToDone(s_store.clear, true);
    }
    if (!ok) {
        printError("Error in localStorage.clear()\n");
    }
    return ok;
}

bool localStorageGetKey(int nIndex, std::string* outName) {
    if (nIndex < 0) {
        printError("Error in input localStorage index Less than zero\n");
        return false;
    }
    if (!s_store.open) {
        printError("Error in localStorage.key(n)\n");
        return false;
    }
    sqlite3_stmt* stmt = s_store.keys;
    bool ok = sqlite3_reset(stmt) == SQLITE_OK;
    bool found = false;
    if (ok) {
        int row = 0;
        // Walks the keys in row-id order until row nIndex: with keys a, b, c and nIndex 1, the
        // first step gives a (row 0) and the second gives b, which is copied.
        for (;;) {
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_DONE) {
                break;  // fewer keys than the index: no key, no error
            }
            if (step != SQLITE_ROW) {
                ok = false;
                break;
            }
            if (row++ == nIndex) {
                std::string key;
                found = columnText(stmt, &key);
                if (found && outName != nullptr) {
                    *outName = std::move(key);
                }
                break;
            }
        }
    }
    // Reset only after the key was copied, so the next call starts again from the first key.
    sqlite3_reset(stmt);
    if (!ok) {
        printError("Error in localStorage.key(n)\n");
        return false;
    }
    return found;
}

bool localStorageGetLength(int& outLength) {
    outLength = 0;
    bool ok = false;
    if (s_store.open) {
        sqlite3_stmt* stmt = s_store.count;
        // COUNT(*) always yields one row, so anything other than SQLITE_ROW is an error.
        ok = sqlite3_reset(stmt) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW;
        if (ok) {
            outLength = sqlite3_column_int(stmt, 0);
        }
        sqlite3_reset(stmt);
    }
    if (!ok) {
        printError("Error in localStorage.length\n");
    }
    return ok;
}
