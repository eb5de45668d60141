// The component as its owner sees it: its tables, its values, the built-in declarations, Stop, and
// the memory budget.
#include <string_view>

#include "interpreter/builtins.h"
#include "interpreter/core.h"
#include "interpreter/messages.h"
#include "interpreter/plans.h"
#include "platform/platform.h"

namespace {

// A stored string ends at its first NUL, as the owner's C-string view of it would.
std::string_view BeforeNul(std::string_view S) { return S.substr(0, S.find('\0')); }

}  // namespace

std::string PPAFormat(std::string_view Pattern, std::string_view Arg) {
  const std::size_t At = Pattern.find("%s");
  if (At == std::string_view::npos) return std::string(Pattern);
  std::string Out;
  Out.reserve(Pattern.size() + Arg.size());
  Out.append(Pattern.substr(0, At)).append(Arg).append(Pattern.substr(At + 2));
  return Out;
}

// ---- Tables ----

template <typename Record>
std::string TPPATable<Record>::Key(std::string_view Name) {
  return platform::AnsiUpperCase(Name);
}

template <typename Record>
const typename TPPATable<Record>::Entry* TPPATable<Record>::FindEntry(std::string_view Name) const {
  const auto It = Entries.find(Key(Name));
  return It == Entries.end() ? nullptr : &It->second;
}

template <typename Record>
Record* TPPATable<Record>::Find(std::string_view Name) const {
  const Entry* E = FindEntry(Name);
  return E ? E->Data.get() : nullptr;
}

template <typename Record>
Record* TPPATable<Record>::Add(std::string_view Name, std::unique_ptr<Record> Data) {
  auto [It, Added] = Entries.try_emplace(Key(Name));
  if (!Added) return nullptr;
  It->second.Name = std::string(Name);
  It->second.Data = std::move(Data);
  Changed();
  return It->second.Data.get();
}

template <typename Record>
void TPPATable<Record>::Remove(std::string_view Name) {
  if (Entries.erase(Key(Name)) != 0) Changed();
}

template class TPPATable<TPPAValue>;
template class TPPATable<TPPARoutine>;

// ---- The component ----

TPoorPascal::TPoorPascal()
    : Core_(std::make_unique<TPPACore>(*this)),
      Values(Core_->TablesChanged),
      Procedures(Core_->TablesChanged),
      Functions(Core_->TablesChanged) {
  AddIntConst("True", 1, -1);
  AddIntConst("False", 1, 0);
  AddStrConst("Nil", "", 1);
  for (const ppa_builtins::TBuiltin& B : ppa_builtins::kBuiltins) Core_->DeclareRoutine(B.Prototype, 1);
}

// The tables own their records, the lists their lines; the core holds what its readings learnt.
TPoorPascal::~TPoorPascal() = default;

namespace {

// The permanent value-table entries the owner adds; a present name, in any spelling, is refused.
TPPAValue& AddPermanentValue(TPoorPascal& PP, std::string_view Name, TPPAValueType Type, std::uint8_t ReadOnly,
                             std::uint8_t HostObject, std::int32_t Index) {
  if (PP.Values.Find(Name)) throw TPPAError(PPAFormat(ppa_messages::kDuplicateValue, Name));
  auto V = std::make_unique<TPPAValue>();
  V->Permanent = 1;
  V->ReadOnly = ReadOnly;
  V->HostObject = HostObject;
  V->ValueType = Type;
  V->Index = Index;
  return *PP.Values.Add(Name, std::move(V));
}

}  // namespace

void TPoorPascal::AddIntValue(std::string_view Name, std::uint8_t ReadOnly, std::int64_t Value,
                              std::uint8_t HostObject, std::int32_t Index) {
  AddPermanentValue(*this, Name, pvInteger, ReadOnly, HostObject, Index).IntValue = Value;
  Core_->Count(TPPACore::EntryBytes(Name, pvInteger));  // the owner's choice: counted, never refused
}

void TPoorPascal::AddIntConst(std::string_view Name, std::uint8_t ReadOnly, std::int64_t Value) {
  AddIntValue(Name, ReadOnly, Value, 0, 0);
}

void TPoorPascal::AddStrValue(std::string_view Name, std::string_view Value, std::uint8_t ReadOnly,
                              std::uint8_t HostObject, std::int32_t Index) {
  const std::string_view Text = BeforeNul(Value);
  AddPermanentValue(*this, Name, pvString, ReadOnly, HostObject, Index).StrValue = std::string(Text);
  Core_->Count(TPPACore::EntryBytes(Name, pvString) + Text.size());
}

void TPoorPascal::AddStrConst(std::string_view Name, std::string_view Value, std::uint8_t ReadOnly) {
  AddStrValue(Name, Value, ReadOnly, 0, 0);
}

void TPoorPascal::RemoveValue(std::string_view Name) {
  if (const TPPATable<TPPAValue>::Entry* E = Values.FindEntry(Name)) {
    Core_->Uncount(TPPACore::EntryBytes(E->Name, E->Data->ValueType) +
                   (E->Data->ValueType == pvString ? E->Data->StrValue.size() : 0));
  }
  Values.Remove(Name);
}

// Called from a handler the run itself called, the error unwinds the run. Called from a message
// handler while the run pumps messages, the pump drops the error and the run finds Stopped at its
// next check.
void TPoorPascal::Stop() {
  if (!Running) return;
  Paused = 0;
  Stopped = 1;
  throw TPPAError(ppa_messages::kStopped);
}

void TPoorPascal::Execute() { Core_->Execute(); }

std::vector<TPPADiagnostic> TPoorPascal::Check() { return Core_->Check(); }

void TPoorPascal::ChargeMemory(std::size_t Bytes) {
  Core_->Charge(Bytes);
  Core_->OwnerBytes += Bytes;
}

void TPoorPascal::ReleaseMemory(std::size_t Bytes) {
  Bytes = std::min(Bytes, Core_->OwnerBytes);
  Core_->OwnerBytes -= Bytes;
  Core_->Uncount(Bytes);
}
std::size_t TPoorPascal::OwnerMemory() const { return Core_->OwnerBytes; }
std::size_t TPoorPascal::MemoryHeld() const { return Core_->MemoryHeld(); }
std::size_t TPoorPascal::MemoryLeft() const { return Core_->MemoryLeft(); }

// ---- The core's errors, here where the messages are ----

// Made without allocating beyond the message's own text, which the budget leaves room for.
void TPPACore::OutOfMemory() {
  throw TPPAError(ppa_messages::kOutOfMemory,
                  "the template's strings, output and files outgrew the memory a run may hold");
}

void TPPACore::TNestingGuard::TooDeep() {
  throw TPPAError(ppa_messages::kNestingTooDeep, "parentheses, blocks and calls nest more than 200 deep here");
}

void TPPACore::FailAt(const TPPAParser& P, std::int64_t Offset, std::string_view Pattern, std::string_view Arg,
                      std::string Note) {
  PlaceErrorAt(P, Offset);
  throw TPPAError(PPAFormat(Pattern, Arg), std::move(Note));
}

std::size_t TPPACore::EntryBytes(std::string_view Name, TPPAValueType Type) {
  constexpr std::size_t kNode = sizeof(std::string) + sizeof(TPPATable<TPPAValue>::Entry) + 4 * sizeof(void*);
  constexpr std::size_t kShortString = 15;  // kept inside the string object itself
  const std::size_t NameBytes = Name.size() > kShortString ? Name.size() + 1 : 0;
  return kNode + sizeof(TPPAValue) + 2 * NameBytes + (Type == pvString ? kReservedString + 1 : 0);
}

void TPPACore::CountValues() {
  HeldBytes = OwnerBytes;
  PP.Values.ForEach([this](const std::string& Name, const TPPAValue& V) {
    HeldBytes += EntryBytes(Name, V.ValueType) + (V.ValueType == pvString ? V.StrValue.size() : 0);
  });
}

// Here, where the plan's type is complete.
TPPAText::TPPAText() = default;
TPPAText::~TPPAText() = default;
