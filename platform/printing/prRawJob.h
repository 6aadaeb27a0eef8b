#pragma once
// Sending a machine file to a printer queue as it stands.
//
// Some machines are wired as printers: their queue's driver talks to the machine,
// and the file must reach it byte for byte. The job is created on the CUPS server
// with the document format "application/vnd.cups-raw" (no filter touches it) and
// the file is sent in blocks of prRawBlockSize bytes.
//
// The steps, in order, and the step a failure names:
//   OpenPrinter   connecting to the server, or the server does not know the queue
//   OpenFile      the file cannot be opened for reading (checked before any job
//                 exists, so nothing is left on the server)
//   StartDoc      the server refused to create the job (Create-Job)
//   StartPage     the server refused the document (Send-Document)
//   Write         a block could not be sent, or the file could not be read to its end
//   EndPage       the server did not accept the finished document
// A job that fails after it was created is cancelled, so a machine never gets
// part of a file. User-interface thread (or any one thread at a time).
#include <cstddef>
#include <string>

inline constexpr std::size_t prRawBlockSize = 10240;

enum class prSpoolStep { Done, OpenPrinter, StartDoc, StartPage, OpenFile, Write, EndPage };

// Spools the file to the queue `printer` as job `jobName`. `server` as for
// prListLocalPrinters (null: the user's own). Done on success, else the step that
// failed.
prSpoolStep prSpoolRawFile(const std::string& printer, const std::string& jobName, const std::string& filePath,
                           const char* server = nullptr);
