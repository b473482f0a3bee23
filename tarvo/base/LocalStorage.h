// Local key-value store: a persistent string-to-string store over SQLite,
// the storage behind the script object `sys.localStorage`.
//
// One process-wide connection with one table, "data" (key TEXT PRIMARY KEY,
// value TEXT), and six prepared statements. Keys are ordered by row id;
// setting a key again moves it to the end. Keys and values are bound as
// parameters (never spliced into SQL).
//
// What the store promises: a set that answers true reads back as given, and
// one that answers false leaves the store as it was. Keys and values are
// bound and read whole, by their length, U+0000 included: "slot" and
// "slot\0backup" are two keys, and "ab\0cd" reads back as "ab\0cd". Text
// must be UTF-8 (base/StringUtils.h isUtf8Text): a key or value that is not
// (a script text with a lone surrogate arrives as that surrogate's
// three-byte form) is refused, never stored changed. Reading, removing and
// finding keys take any bytes and match them exactly.
//
// A store whose opening or statement preparation failed stays closed: every
// operation then answers false. Failures print one line to standard output
// ("Error in localStorage.setItem()" and the like).
//
// Needs: SQLite. Threads: main thread only (the connection is unguarded).
#pragma once

#include <string>

// Opens the store at `fullpath` (an empty path keeps it in memory only)
// unless it is open already. True when the store is open afterwards.
bool localStorageInit(const std::string& fullpath);

// Closes the store when it is open; closing twice does nothing.
void localStorageFree();

// True while the store is open.
bool localStorageIsOpen();

// Stores `value` under `key`; false, with the store unchanged, when either
// is not UTF-8, on failure or when the store is closed.
bool localStorageSetItem(const std::string& key, const std::string& value);

// True and the value when `key` is present; false when it is absent, on an
// error or when the store is closed. `outItem` is left unchanged then.
bool localStorageGetItem(const std::string& key, std::string* outItem);

// Removes `key`; false on failure or when the store is closed.
bool localStorageRemoveItem(const std::string& key);

// Removes every key; false on failure or when the store is closed.
bool localStorageClear();

// The key at position `nIndex` of the key order into `outName`; false (and
// `outName` unchanged) when there is none, the index is negative, on an error
// or when the store is closed.
bool localStorageGetKey(int nIndex, std::string* outName);

// The number of keys into `outLength` (0 on failure); false on an error or
// when the store is closed.
bool localStorageGetLength(int& outLength);
