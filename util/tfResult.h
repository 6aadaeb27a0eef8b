#pragma once
// Result codes of every read, write and add operation on tagged-record files
// and their records. Operations return them as plain int, so that a record kind
// can hand on the code of whatever it reads through (a contour, a mesh).
enum tfResult : int {
    tfResultOK = 0,
    tfResultOutOfMemory = 2,       // also: a null record handed to AddRecord
    tfResultNoStream = 3,
    tfResultVersionTooNew = 4,     // a payload's own version is newer than this reader
    tfResultNothingToWrite = 5,    // a record without its payload; or a file that ends before any record
    tfResultAlreadyLoaded = 6,
    tfResultNotIdentifier = 7,     // the first record is not a valid file identifier
    tfResultSecondIdentifier = 8,
    tfResultWriteFailed = 9,
    tfResultReadFailed = 10,       // also: a record that its kind's reader refused
    tfResultSeekFailed = 11,
};
