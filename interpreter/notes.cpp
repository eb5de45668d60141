// The notes the reader adds to its errors: one line of English that says what probably went wrong,
// from what it knows where it raises the error (the type the expression has, what the token is).
#include <string>

#include "interpreter/reader.h"

namespace ppa_reader {

// Indexed by a TPPAValueType in WrongTypeNote, so its order must follow that type's values.
const char* const kTypeNames[3] = {"Integer", "Real", "String"};

// Wraps Token in single quotes, so x becomes 'x'; the reserve of two more characters makes room
// for both quotes at once.
std::string Quoted(std::string_view Token) {
  std::string Out;
  Out.reserve(Token.size() + 2);
  return Out.append(1, '\'').append(Token).append(1, '\'');
}

const char* const kWideNote = "a full-width character stands outside a string: type it half-width, or put it in quotes";

// Scans every token of Text and stops at the first full-width one; an empty text gives false.
bool HoldsWideCharacter(std::string_view Text) {
  for (TPPAParser P(Text); !P.AtEnd(); P.Next()) {
    if (P.IsWideCharacter()) return true;
  }
  return false;
}

// The wide-character and end-of-text checks run before the context cases; any token with no
// matching case falls through to the generic note. Example: in a String context the integer token
// 5 gives "write IntToStr(5) or '5'".
std::string OperandNote(const TPPAParser& P, TPPAValueType Context) {
  // Copied into a std::string so that it can be joined to literals with +.
  const std::string Token(P.TokenView());
  if (P.IsWideCharacter()) return kWideNote;
  if (P.AtEnd()) return "the expression ends where an operand should follow: an operand or an argument is missing";
  switch (Context) {
    case pvString:
      if (P.Kind == ptInteger) return "a string expression goes on with a number; write IntToStr(" + Token + ") or '" + Token + "'";
      if (P.Kind == ptReal) return "a string expression goes on with a number; write FloatToStr(" + Token + ") or '" + Token + "'";
      break;
    case pvInteger:
      if (P.Kind == ptString) return "an Integer expression goes on with a string; convert it with StrToInt(" + Token + ")";
      if (P.Kind == ptReal) return "an Integer expression goes on with a real; use Trunc or Round, or begin the expression with it";
      break;
    case pvReal:
      if (P.Kind == ptString) return "a real expression goes on with a string; convert it with StrToFloat(" + Token + ")";
      break;
  }
  return Quoted(Token) + " cannot begin an operand";
}

// Example: Name N, Type pvReal, Context pvInteger and IsFunction false give "'N' is a Real
// variable, in an Integer expression; write Trunc(N) or Round(N)". "an" is used only before
// Integer, and a function's name gets "(...)".
std::string WrongTypeNote(std::string_view Name, TPPAValueType Type, TPPAValueType Context, bool IsFunction) {
  const std::string What = Quoted(Name) + (IsFunction ? " gives " : " is ") + (Type == pvInteger ? "an " : "a ") +
                           kTypeNames[Type] + (IsFunction ? "" : " variable") + ", in " +
                           (Context == pvInteger ? "an " : "a ") + kTypeNames[Context] + " expression";
  const std::string Arg = IsFunction ? std::string(Name) + "(...)" : std::string(Name);
  switch (Context) {
    case pvString:
      // Any Type other than Integer is sent to FloatToStr here.
      return What + "; write " + (Type == pvInteger ? "IntToStr(" : "FloatToStr(") + Arg + ")";
    case pvInteger:
      return What + (Type == pvString ? "; write StrToInt(" + Arg + "), or (" + Arg + ") to convert it"
                                      : "; write Trunc(" + Arg + ") or Round(" + Arg + ")");
    case pvReal:
      return What + "; write StrToFloat(" + Arg + ")";
  }
  // Reached only when Context is none of the three cases.
  return What;
}

// A procedure is found by name but yields no value, so it gets its own note.
std::string UndefinedNote(TPPACore& Core, const TPPAParser& P) {
  if (Core.FindProcedure(P)) return Quoted(P.TokenView()) + " is a procedure, which gives no value";
  return Quoted(P.TokenView()) + " is neither a variable nor a function: check the spelling, or declare it under VAR";
}

// Returns an empty string at the end of the text. Keywords are checked before the name lookups,
// and a known routine or variable that starts a statement here points to a missing ';'.
std::string StatementNote(TPPACore& Core, const TPPAParser& P) {
  if (P.IsWideCharacter()) return kWideNote;
  if (P.AtEnd()) return {};
  if (P.Kind != ptIdent) return "a statement begins with a name or a keyword, not with " + Quoted(P.TokenView());
  if (P.Is("ELSE")) return "a ';' before ELSE ends the IF statement: remove it";
  if (P.Is("END") || P.Is("UNTIL")) return Quoted(P.TokenView()) + " here closes nothing: a BEGIN, CASE or REPEAT is missing before it";
  if (P.Is("THEN") || P.Is("DO") || P.Is("OF") || P.Is("TO") || P.Is("DOWNTO")) {
    return Quoted(P.TokenView()) + " belongs to a statement whose beginning is missing or was ended by a ';'";
  }
  if (Core.FindValue(P) || Core.FindProcedure(P) || Core.FindFunction(P)) {
    return Quoted(P.TokenView()) + " follows another statement here: a ';' is missing before it";
  }
  return Quoted(P.TokenView()) + " is neither a routine, a variable nor a statement keyword: check the spelling, or declare it under VAR";
}

}  // namespace ppa_reader
