#pragma once
// The template model of machine-file output.
//
// Every value that can appear in a machine file is a named master variable that
// keeps its current value and knows how to print it: a number (prefix, printf
// number format, scale, print always or only when changed) or a text of one or
// more lines. A template line (mcPP_Line) is a row of items: constant text,
// single characters and instances of master variables. A section
// (mcPP_Paragraph) is a named list of lines.
//
//     mcPP_Registry reg;
//     mcPP_MasterNumericVariable x(&reg, "X_POSITION", "[X|A|X|1.3]");
//     x.SetValue(12.3456);
//     x.GetString();                        // "X12.346"
//
// Each post-processor owns its registry: the lookups of the definition reader,
// the templates and the scripts all go to the post-processor in use, so several
// may exist at once. Texts are the definition's 8-bit bytes (Windows-1252);
// what reaches the machine file is ASCII (mcPP_AsciiText), since controllers
// read no declared encoding and a stray high byte in a comment stops some.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class mcPP_MasterVariable;

// Windows-1252 text as ASCII: letters lose their accents ("Caf\xe9" -> "Cafe"),
// the degree sign is "deg", fractions, signs and quotes are spelled out, and
// what has no spelling is "?". No round bracket is ever produced, so a comment
// stays one comment.
std::string mcPP_AsciiText(const std::string& ansi);

// The master variables of one post-processor, in construction order; it does
// not own them. Names compare without regard to (ASCII) case.
class mcPP_Registry {
public:
    // Adds the variable unless one of the same long name is already there.
    void Add(mcPP_MasterVariable* variable);
    mcPP_MasterVariable* FindMasterVariableByName(const std::string& longName) const;
    mcPP_MasterVariable* FindMasterVariable(const std::string& shortName) const;
    void Clear() { variables_.clear(); }
    const std::vector<mcPP_MasterVariable*>& Variables() const { return variables_; }

private:
    std::vector<mcPP_MasterVariable*> variables_;
};

class mcPP_Variable {
public:
    virtual ~mcPP_Variable() = default;
    // The text of output line `line`; `changed` receives whether the item counts as changed.
    virtual const std::string& GetString(bool* changed, int line) = 0;
    virtual bool IsOutputAlways() const { return true; }
    // True when the item is constant text that, upper-cased, contains `text`.
    virtual bool ContainsText(const std::string& text) const { (void)text; return false; }
    virtual int GetNumLines() const { return 1; }
    virtual bool IsMultiLine() const { return false; }
    virtual bool IsConstant() const { return false; }

    // Why the item's current text stands for no number a machine can take (see
    // mcPP_MasterNumericVariable::GetValueFault), or null.
    virtual const std::string* GetValueFault() const { return nullptr; }

    // Line 0, the changed flag thrown away.
    const std::string& GetString();
    // Writes the text of `line` when the item changed, `force` or it prints
    // always. Returns the bytes written (0 when nothing was written); `failed`
    // is set when the stream refused bytes, and also, with the reason in
    // `fault` (the first one kept), when the item's value cannot be printed:
    // such an item writes nothing.
    std::size_t Write(std::FILE* file, bool force, int line, bool* failed = nullptr, std::string* fault = nullptr);
    // As Write, appended to `out`, cut so that `out` stays below `size` characters.
    std::size_t Render(std::string& out, std::size_t size, bool force, int line);

    bool Invalid = false;

protected:
    // Whether the text is to be printed, and the text.
    const std::string* TextToPrint(bool force, int line);
};

class mcPP_CharVariable : public mcPP_Variable {
public:
    explicit mcPP_CharVariable(unsigned char c) : text_(1, static_cast<char>(c)) {}
    const std::string& GetString(bool* changed, int) override { if (changed) *changed = true; return text_; }

private:
    std::string text_;
};

class mcPP_ConstantVariable : public mcPP_Variable {
public:
    explicit mcPP_ConstantVariable(std::string text) : text_(std::move(text)) {}
    const std::string& GetString(bool* changed, int) override { if (changed) *changed = true; return text_; }
    bool ContainsText(const std::string& text) const override;
    bool IsConstant() const override { return true; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class mcPP_MasterVariable : public mcPP_Variable {
public:
    using mcPP_Variable::GetString;
    const std::string& GetLongName() const { return longName_; }
    const std::string& GetShortName() const { return shortName_; }
    bool IsNumeric() const { return numeric_; }
    bool IsOutputAlways() const override { return outputAlways_; }
    virtual void MarkChanged() { changed_ = true; }

protected:
    mcPP_MasterVariable(mcPP_Registry* registry, std::string longName, std::string shortName, bool numeric);
    std::string longName_, shortName_;
    bool numeric_ = false;
    bool changed_ = false;
    bool outputAlways_ = true;
};

class mcPP_InstanceVariable : public mcPP_Variable {
public:
    explicit mcPP_InstanceVariable(mcPP_MasterVariable* master) : master_(master) { Invalid = master == nullptr; }
    const std::string& GetString(bool* changed, int line) override;
    bool IsOutputAlways() const override { return master_ ? master_->IsOutputAlways() : true; }
    int GetNumLines() const override { return master_ ? master_->GetNumLines() : 1; }
    bool IsMultiLine() const override { return master_ && master_->IsMultiLine(); }
    const std::string* GetValueFault() const override { return master_ ? master_->GetValueFault() : nullptr; }
    mcPP_MasterVariable* Master() const { return master_; }

private:
    mcPP_MasterVariable* master_;
};

// Never-set numbers hold this value.
inline constexpr double kPPUnsetValue = 987654321.0;
// A printed value (value times scale) beyond this is a fault, as is one that is
// not finite: a machine file must never show a 0 or a clipped number in its place.
inline constexpr double kPPLargestPrintable = 1e30;

class mcPP_MasterNumericVariable : public mcPP_MasterVariable {
public:
    using mcPP_Variable::GetString;
    // Registers the variable and applies the default format (which names it).
    mcPP_MasterNumericVariable(mcPP_Registry* registry, const std::string& longName, const char* defaultFormat);

    // Null on success, else the error text; after an error the old format stays.
    const char* SetFormat(const std::string& format);
    void SetValue(double value);
    const std::string& GetString(bool* changed, int line) override;
    // The text (formatted first when changed) without clearing the flag.
    const std::string& GetText(bool* changed);
    double PeekValueAndFlag(bool* changed) const { if (changed) *changed = changed_; return value_; }
    void MarkChanged() override;
    void SetPrefix(const char* prefix);
    bool HasPrefix() const { return hasPrefix_; }
    const std::string& GetPrefix() const { return prefix_; }
    double GetScale() const { return scale_; }
    void SetScale(double scale) { scale_ = scale; text_.clear(); }
    const std::string& GetPrintfFormat() const { return printfFormat_; }
    // Why the current text stands for no printable number (value times scale not
    // finite or beyond kPPLargestPrintable), or null. The text then shows the
    // value as it is ("nan", "inf", "1e+31") after the prefix, never a 0.
    const std::string* GetValueFault() const override { return fault_.empty() ? nullptr : &fault_; }

    // Script operations.
    double ScriptGetValue() { changed_ = false; return value_; }
    double ScriptPeekValue() const { return value_; }
    const std::string& ScriptPeekStringValue();

private:
    void Format();

    double value_ = kPPUnsetValue;
    std::string text_;
    std::string fault_;
    bool formatted_ = false;
    bool hasPrefix_ = false;
    std::string prefix_;
    std::string printfFormat_;
    bool decimalComma_ = false;
    double scale_ = 1.0;
};

class mcPP_MasterStringVariable : public mcPP_MasterVariable {
public:
    using mcPP_Variable::GetString;
    mcPP_MasterStringVariable(mcPP_Registry* registry, const std::string& longName, const std::string& shortName,
                              bool multiLine);

    // Null means empty.
    void SetValue(const char* text);
    // Program text (UTF-8) into the definition's code page ("?" for what it lacks);
    // its control characters print as spaces, so it can never start a line of its
    // own (a multi-line variable still gives one line per line feed).
    void SetValueFromCString(const std::string& utf8);
    // False for a text of odd length; otherwise the pairs apply to the current value too.
    bool SetSubstitution(const char* pairs);
    const std::string& GetString(bool* changed, int line) override;
    int GetNumLines() const override { return static_cast<int>(lines_.size()); }
    bool IsMultiLine() const override { return multiLine_; }
    const std::string& GetRawValue() const { return raw_; }

private:
    void Assign(const char* text, bool programText);
    static void ReplaceControlCharacters(std::string& line);

    std::vector<std::string> lines_;
    std::string raw_;
    bool multiLine_;
    bool programText_ = false;
    std::string pairs_;
};

class mcPP_Line {
public:
    void AddVariable(std::unique_ptr<mcPP_Variable> item);
    std::size_t Write(std::FILE* file, bool force, int line, bool* failed = nullptr, std::string* fault = nullptr);
    std::size_t Render(std::string& out, std::size_t size, bool force, int line);
    int GetNumLines();
    // The script command of a line whose first item is constant text starting "<!>", else null.
    const char* GetScriptCommand() const;
    const std::vector<std::unique_ptr<mcPP_Variable>>& Items() const { return items_; }

private:
    std::vector<std::unique_ptr<mcPP_Variable>> items_;
    int numLines_ = -1;
};

class mcPP_Paragraph {
public:
    explicit mcPP_Paragraph(std::string name) : name_(std::move(name)) {}
    void AddLine(std::unique_ptr<mcPP_Line> line) { lines_.push_back(std::move(line)); }
    const std::string& GetName() const { return name_; }
    const std::vector<std::unique_ptr<mcPP_Line>>& Lines() const { return lines_; }

private:
    std::string name_;
    std::vector<std::unique_ptr<mcPP_Line>> lines_;
};

// ASCII case-insensitive equality of two names.
bool mcPP_SameName(const std::string& a, const std::string& b);
