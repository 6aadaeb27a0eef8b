#pragma once
// A line-oriented tokenizer for the program's text formats (post-processor
// definitions, the PostScript reader).
//
// It reads one line at a time, trims white space at both ends, skips empty and
// comment lines on request, and splits the line into at most utMaxLineTokens
// tokens. A token is
//  - a double-quoted text: the characters between the quotes, without them; the
//    next token may start right after the closing quote;
//  - a bracketed group: from "[" up to and including the next "]"; the character
//    right after the "]" is consumed as a separator, whatever it is (so "[1]xy"
//    gives "[1]" and "y");
//  - any other run of characters up to white space that is not inside double
//    quotes; such quotes stay in the token (x="a b" is one token).
//
// Every call leaves a status code; the tokenizer never shows a message, the
// caller turns the code into its own. After a failure on a line (4, 5, 6) the
// tokens taken before it stay readable and the next ReadTokenLine goes on with
// the next line.
//
// Lines are read whole, however long they are; the line number counts physical
// lines of the file (skipped lines included, the first is 1). Tokens are the
// file's own bytes ("ANSI" text in the program's formats); callers convert them
// with utChar_LPCTSTR where they need program text.
//
// One tokenizer belongs to one reader at a time; separate tokenizers may be used
// on separate threads.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

enum utTokenStatus : int {
    utTOKEN_OK = 0,
    utTOKEN_NO_PATH = 1,         // no path given to OpenTokenFile
    utTOKEN_OPEN_FAILED = 2,     // the file could not be opened
    utTOKEN_END_OF_FILE = 3,     // end of file, a read error, or no file open
    utTOKEN_OPEN_QUOTE = 4,      // a quoted token has no closing double quote
    utTOKEN_OPEN_BRACKET = 5,    // a bracketed token has no closing "]"
    utTOKEN_TOO_MANY = 6,        // more than utMaxLineTokens tokens on the line
};

// The most tokens one line may hold; the next one gives utTOKEN_TOO_MANY.
inline constexpr int utMaxLineTokens = 98;

class utTokenizer {
public:
    utTokenizer();
    ~utTokenizer();
    utTokenizer(const utTokenizer&) = delete;
    utTokenizer& operator=(const utTokenizer&) = delete;

    // Resets the state, keeps copies of the path (for the caller's messages) and
    // of the comment characters (null: none), and opens the file for reading.
    // Returns the status: 1 for a null path, 2 when the file cannot be opened, else 0.
    int OpenTokenFile(const char* path, const char* commentChars);
    int OpenTokenFile(const std::string& path, const char* commentChars) {
        return OpenTokenFile(path.c_str(), commentChars);
    }

    // Reads lines until one is accepted (an empty line is skipped with skipEmpty,
    // a line whose first character after trimming is a comment character with
    // skipComments) and tokenizes it. Returns the status.
    int ReadTokenLine(bool skipEmpty, bool skipComments);

    // Token `index` (0 to GetTokenCount() - 1) of the current line; an empty text
    // for any other index.
    const std::string& GetLineToken(int index) const;
    int GetTokenCount() const { return static_cast<int>(tokens.size()); }
    int GetLineNumber() const { return lineNumber; }
    int GetStatus() const { return status; }
    // The path given to OpenTokenFile (empty after CloseTokenFile).
    const std::string& GetPathText() const { return pathText; }
    // The current line, trimmed.
    const std::string& GetLineText() const { return line; }

    // Closes the file and forgets the path and the comment characters.
    void CloseTokenFile();
    // Closes the file only.
    void CloseFile();

private:
    bool ReadLine();
    void Tokenize();

    int status = utTOKEN_OK;
    std::FILE* file = nullptr;
    int lineNumber = 0;
    std::string line;
    std::vector<std::string> tokens;
    std::string commentChars;
    bool hasCommentChars = false;
    std::string pathText;
};
