// TPoorPascal: the template language's interpreter as its owner sees it.
//
// The owner installs event handlers, puts prototype lines into DeclarePrototype, adds and removes
// named values, puts the program into Source and calls Execute. Every error leaves Execute as a
// TPPAError: the catalogue's message (code page 932 for the interpreter's own) and where in Source
// it happened. Check finds the errors a program can raise without running it.
//
// What reads the program (the scanner, the readers, the plans that replay a reading) lives behind
// this interface, in interpreter/core.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TPPAValueType : std::uint8_t {
  pvInteger = 0,  // signed 64-bit; also the truth values -1 (true) and 0 (false)
  pvReal = 1,     // IEEE double
  pvString = 2,   // single-byte string of the system code page
};

// The one error type of the interpreter: a message text, where in Source it happened, and a note.
class TPPAError : public std::exception {
 public:
  explicit TPPAError(std::string Message, std::string Note = {}) : Message_(std::move(Message)), Note_(std::move(Note)) {}
  const char* what() const noexcept override { return Message_.c_str(); }
  const std::string& Message() const noexcept { return Message_; }
  // One line of English that says what probably went wrong where the message alone does not (a
  // number in a string expression, a name a run value takes); empty when the message says enough.
  const std::string& Note() const noexcept { return Note_; }

  // The place of the token the message names (or else of the token where reading stopped): the line
  // of Source and the column in characters of that line as written (a double-byte character counts
  // once, a tab once), both from 1. 0 and 0 for an error with no place in the program (a prototype
  // line, an owner's value).
  int Line() const noexcept { return Line_; }
  int Column() const noexcept { return Column_; }
  bool HasPlace() const noexcept { return Line_ > 0; }
  void SetPlace(int Line, int Column) noexcept {
    Line_ = Line;
    Column_ = Column;
  }

 private:
  std::string Message_;
  std::string Note_;
  int Line_ = 0;
  int Column_ = 0;
};

// Formats a catalogue message: the one "%s" replaced by Arg (messages without "%s" come back as they are).
std::string PPAFormat(std::string_view Pattern, std::string_view Arg = {});

// A value-table entry. Only the field that ValueType names is meaningful.
struct TPPAValue {
  std::uint8_t Permanent = 1;   // survives the clean-up at the start of Execute
  std::uint8_t ReadOnly = 0;    // assignments are refused
  std::uint8_t HostObject = 0;  // reads and writes go through the owner's object events
  TPPAValueType ValueType = pvInteger;
  std::int64_t IntValue = 0;
  double RealValue = 0.0;
  std::string StrValue;  // never holds a NUL: a stored string ends at its first NUL
  std::int32_t Index = 0;
};

// The argument record of one parameter, filled by the caller before each call.
struct TPPAArgument {
  TPPAValueType ValueType = pvInteger;
  std::int64_t IntValue = 0;
  double RealValue = 0.0;
  std::string StrValue;
};

// One parameter: its upper-cased name and its argument record.
struct TPPAParam {
  std::string Name;
  TPPAArgument Argument;
};

// A routine's parameters in declaration order; handed to the owner's routine events as Argument,
// where the owner reads argument i as Argument[i].Argument.
using TPPAParams = std::vector<TPPAParam>;

// A procedure-table or function-table entry. Routines have no body: each is built in (Permanent 1,
// carried out by Index) or carried out by the owner (Permanent 0).
struct TPPARoutine {
  std::uint8_t Permanent = 0;
  std::int32_t Index = 0;
  TPPAParams Params;
  TPPAValueType ResultType = pvInteger;  // functions only
};

// A name table: lookup ignores letter case by the system code page's rules; names are kept as
// added. Adding a present name stores nothing, so callers look names up first.
template <typename Record>
class TPPATable {
 public:
  // Stamp: one counter of the component's for all its tables, bumped with the table's own.
  explicit TPPATable(std::uint64_t& Stamp) : Stamp_(Stamp) {}
  TPPATable(const TPPATable&) = delete;
  TPPATable& operator=(const TPPATable&) = delete;

  struct Entry {
    std::string Name;  // as added
    std::unique_ptr<Record> Data;
  };

  Record* Find(std::string_view Name) const;
  const Entry* FindEntry(std::string_view Name) const;
  // Returns the new record, or nullptr when the name is present (nothing is stored then).
  Record* Add(std::string_view Name, std::unique_ptr<Record> Data);
  void Remove(std::string_view Name);
  // Removes every entry for which Pred(record) holds.
  template <typename Pred>
  void RemoveIf(Pred P) {
    for (auto it = Entries.begin(); it != Entries.end();) {
      if (P(*it->second.Data)) {
        it = Entries.erase(it);
        Changed();
      } else {
        ++it;
      }
    }
  }
  template <typename Fn>
  void ForEach(Fn F) const {
    for (const auto& [Key, E] : Entries) F(E.Name, *E.Data);
  }
  std::size_t Count() const { return Entries.size(); }
  // Bumped on every addition and removal, so that what was learnt from the table can tell it is stale.
  std::uint64_t Generation() const { return Generation_; }

 private:
  void Changed() {
    ++Generation_;
    ++Stamp_;
  }
  std::uint64_t Generation_ = 0;
  std::uint64_t& Stamp_;
  static std::string Key(std::string_view Name);
  std::unordered_map<std::string, Entry> Entries;  // key: the name folded to upper case
};

// Events: slots holding a handler of the owner. Parameters follow the owner interface:
// names upper-cased for routines and as stored for objects; Err_CD preset to -1 by the caller.
using TProcParam = std::function<void(const std::string& ProcName, std::int32_t Index,
                                      const TPPAParams& Argument, std::int32_t& Err_CD)>;
using TIntFuncParam = std::function<void(const std::string& FuncName, std::int32_t Index,
                                         const TPPAParams& Argument, std::int32_t& Err_CD,
                                         std::int64_t& ResultValue)>;
using TRealFuncParam = std::function<void(const std::string& FuncName, std::int32_t Index,
                                          const TPPAParams& Argument, std::int32_t& Err_CD,
                                          double& ResultValue)>;
using TStrFuncParam = std::function<void(const std::string& FuncName, std::int32_t Index,
                                         const TPPAParams& Argument, std::int32_t& Err_CD,
                                         std::string& ResultValue)>;
using TErrorProc = std::function<void(std::int32_t Error_CD, std::string& Err_Message)>;
using TIntObjParam = std::function<void(const std::string& ObjName, std::int32_t Index,
                                        std::uint8_t GS_Mode, std::int32_t& Err_CD,
                                        std::int64_t& Value)>;
using TRealObjParam = std::function<void(const std::string& ObjName, std::int32_t Index,
                                         std::uint8_t GS_Mode, std::int32_t& Err_CD, double& Value)>;
using TStrObjParam = std::function<void(const std::string& ObjName, std::int32_t Index,
                                        std::uint8_t GS_Mode, std::int32_t& Err_CD,
                                        std::string& Value)>;
using TPauseProc = std::function<void()>;

using TPPALines = std::vector<std::string>;

// What Check found: an error the program raises when it reaches that text, or a warning about a text
// the language accepts but that almost never means what it says.
struct TPPADiagnostic {
  enum TSeverity : std::uint8_t { Error, Warning };
  TSeverity Severity = Error;
  int Line = 0;    // as TPPAError's: from 1, 0 for no place
  int Column = 0;
  std::string Message;  // an error's catalogue message (code page 932); a warning's English text
  std::string Note;     // English, may be empty
};

class TPPACore;

class TPoorPascal {
 protected:
  // The machinery behind this interface: the readers, the plans and the memory they keep. Made
  // first, since the tables count their changes in it. The interpreter's own tests and tools reach
  // it through interpreter/internal_access.h.
  std::unique_ptr<TPPACore> Core_;

 public:
  // Declares the constants True, False and Nil and the 27 built-in routines.
  TPoorPascal();
  virtual ~TPoorPascal();
  // The tables own their records and the events are bound to this instance's owner.
  TPoorPascal(const TPoorPascal&) = delete;
  TPoorPascal& operator=(const TPoorPascal&) = delete;

  // Lines tested by IsDefine; the interpreter never changes them.
  TPPALines Define;
  // The program, one line per entry.
  TPPALines Source;
  // Prototypes of the owner's routines, one per line, declared afresh at every Execute.
  TPPALines DeclarePrototype;

  TProcParam ProcParam;
  TIntFuncParam IntFuncParam;
  TRealFuncParam RealFuncParam;
  TStrFuncParam StrFuncParam;
  TErrorProc ErrorProc;
  TIntObjParam IntObjParam;
  TRealObjParam RealObjParam;
  TStrObjParam StrObjParam;
  TPauseProc PauseProc;

  // For tools that show what ran: called before each statement of the program runs, with the line and
  // column of its first token in Source, and after each assignment (and each pass of a FOR) with the
  // variable's name as declared and its new value written as a literal ('it''s', 42, 1.5). While
  // either is bound a run reads every text afresh, remembering nothing: slower, and only for that.
  std::function<void(int Line, int Column)> StatementTrace;
  std::function<void(const std::string& Name, const std::string& Value)> AssignmentTrace;

  void AddIntValue(std::string_view Name, std::uint8_t ReadOnly, std::int64_t Value,
                   std::uint8_t HostObject, std::int32_t Index);
  void AddIntConst(std::string_view Name, std::uint8_t ReadOnly, std::int64_t Value);
  void AddStrValue(std::string_view Name, std::string_view Value, std::uint8_t ReadOnly,
                   std::uint8_t HostObject, std::int32_t Index);
  void AddStrConst(std::string_view Name, std::string_view Value, std::uint8_t ReadOnly);
  // Removes the entry of that name if there is one, permanent or not.
  void RemoveValue(std::string_view Name);
  // During a run: sets Stopped and raises the interruption error. Outside a run: nothing.
  void Stop();
  // Runs the program in Source. Every error leaves as a TPPAError.
  void Execute();
  // Reads the program in Source as Execute would, without running anything: both branches of every
  // IF, every CASE branch, every loop body once. Gives every error a run could raise on reaching a
  // text (and warnings), in the order of the text. Declares the program's variables, as Execute does.
  // It reads every name against the tables as they stand before the run: it assumes that the
  // owner's routines leave the tables as they are (a routine that adds a value during a run makes
  // the check report the names it adds as undefined).
  std::vector<TPPADiagnostic> Check();

  // ---- Run flags ----
  std::uint8_t Stopped = 0;
  std::uint8_t BreakFlag = 0;
  std::uint8_t ContinueFlag = 0;
  std::uint8_t Paused = 0;
  std::uint8_t ExitFlag = 0;
  std::uint8_t Running = 0;

  // ---- Tables (read by owners and tests; changed only through the operations above) ----
  TPPATable<TPPAValue> Values;
  TPPATable<TPPARoutine> Procedures;
  TPPATable<TPPARoutine> Functions;

  // ---- The memory a run may hold ----
  // The value table (each entry, and the strings of its values), what a run holds while it evaluates
  // the rest of an expression or an argument list, and what the owner charges for it (the lines it
  // collects, the texts it reads) count against one budget. A string or a declaration that would not
  // fit ends the run in the out-of-memory error instead of exhausting the host, a 32-bit program
  // with 2 GB of address space for everything it holds: the budget leaves it room for several copies
  // of the run's output. (What the readers remember of the program's texts has a bound of its own.)
  static constexpr std::size_t kDefaultMemoryBudget = 64u << 20;
  std::size_t MemoryBudget = kDefaultMemoryBudget;
  // Counts Bytes more of the owner's against the budget; raises the out-of-memory error, counting
  // nothing, when they do not fit.
  void ChargeMemory(std::size_t Bytes);
  void ReleaseMemory(std::size_t Bytes);
  // What the owner has charged and not released.
  std::size_t OwnerMemory() const;
  // What the run holds in all, and what is left of the budget.
  std::size_t MemoryHeld() const;
  std::size_t MemoryLeft() const;

  // The deepest nesting of expressions, blocks and calls taken together that a run may reach:
  // enough for any real template, and safe on a 1 MiB stack of a 32-bit process. A chain of ELSE IF
  // does not nest deeper, however long.
  static constexpr int kMaxNesting = 200;
  // The longest string a concatenation or Insert may make, whatever the budget says.
  static constexpr std::size_t kMaxStringLength = 256u << 20;
};
