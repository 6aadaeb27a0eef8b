/*
 * Reads a text file line by line and splits the lines into tokens. After OpenTokenFile,
 * ReadTokenLine has ReadLine fetch and trim a line, passes over those the caller wants skipped and
 * gives the first other one to Tokenize, whose tokens GetLineToken serves until the next read. The
 * open and read calls return their outcome and also keep it in status; with no file open, a read
 * reports end of file.
 */
#include "utTokenizer.h"

namespace {

// White space as the "C" locale's isspace sees it, whatever the user's locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// GetLineToken returns a reference, so an index out of range needs an empty string that outlives
// the call.
const std::string kEmpty;

}  // namespace

utTokenizer::utTokenizer() = default;

utTokenizer::~utTokenizer() { CloseFile(); }

int utTokenizer::OpenTokenFile(const char* path, const char* comments) {
    CloseTokenFile();
    status = utTOKEN_OK;
    lineNumber = 0;
    line.clear();
    tokens.clear();
    if (!path) return status = utTOKEN_NO_PATH;
    pathText = path;
    hasCommentChars = comments != nullptr;
    commentChars = comments ? comments : "";
    file = std::fopen(path, "r");
    if (!file) return status = utTOKEN_OPEN_FAILED;
    return status;
}

void utTokenizer::CloseFile() {
    if (file) std::fclose(file);
    file = nullptr;
}

void utTokenizer::CloseTokenFile() {
    CloseFile();
    pathText.clear();
    commentChars.clear();
    hasCommentChars = false;
}

bool utTokenizer::ReadLine() {
    line.clear();
    if (!file) return false;
    // A whole physical line, whatever its length: splitting a long line into
    // pieces would hand the reader fragments that look like lines of their own.
    bool any = false;
    int c;
    // Takes no stream lock per character, so two threads must not read through one tokenizer at
    // once.
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    // Tells an empty line from the end of the file: a last line without a newline still counts,
    // and a final newline adds no extra line.
    if (!any) return false;
    ++lineNumber;

    std::size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin])) ++begin;
    std::size_t end = line.size();
    while (end > begin && IsBlank(line[end - 1])) --end;
    line = line.substr(begin, end - begin);
    return true;
}

int utTokenizer::ReadTokenLine(bool skipEmpty, bool skipComments) {
    for (;;) {
        tokens.clear();
        if (!ReadLine()) return status = utTOKEN_END_OF_FILE;
        if (skipEmpty && line.empty()) continue;
        // The line is already trimmed, so an indented comment is skipped too; a comment character
        // further along has no effect.
        if (skipComments && hasCommentChars && !line.empty() &&
            commentChars.find(line.front()) != std::string::npos)
            continue;
        break;
    }
    Tokenize();
    return status;
}

void utTokenizer::Tokenize() {
    tokens.clear();
    status = utTOKEN_OK;
    const std::size_t n = line.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) return;
        // Checked only when another token begins, so a line with exactly utMaxLineTokens tokens
        // succeeds. Tokens found before an error stay readable.
        if (static_cast<int>(tokens.size()) >= utMaxLineTokens) {
            status = utTOKEN_TOO_MANY;
            return;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                status = utTOKEN_OPEN_QUOTE;
                return;
            }
            // The quotes are dropped, so "" gives an empty token.
            tokens.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (line[i] == '[') {
            const std::size_t close = line.find(']', i + 1);
            if (close == std::string::npos) {
                status = utTOKEN_OPEN_BRACKET;
                return;
            }
            // The brackets stay in the token: [a b],c gives [a b] and c.
            tokens.push_back(line.substr(i, close - i + 1));
            // The character after the "]" is taken as the group's separator.
            i = close + 1 < n ? close + 2 : close + 1;
        } else {
            // Quotes inside a word keep its blanks and remain in the token: x="a b" is one token.
            bool quoted = false;
            const std::size_t start = i;
            while (i < n && (quoted || !IsBlank(line[i]))) {
                if (line[i] == '"') quoted = !quoted;
                ++i;
            }
            tokens.push_back(line.substr(start, i - start));
        }
    }
}

const std::string& utTokenizer::GetLineToken(int index) const {
    if (index < 0 || index >= static_cast<int>(tokens.size())) return kEmpty;
    return tokens[static_cast<std::size_t>(index)];
}
