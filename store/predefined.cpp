// The predefined constants and the store's life span: filled when it starts, released when it stops.
#include <cmath>
#include <cstring>

#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::NameStore {

namespace {

struct PredefinedRow {
  const char* Name;  // as passed to AddConstant; stored upper-cased
  const char* Info;
  Real80 Value;
  bool IsEuler;  // the value is exp(1), computed at start-up
};

// Decimal values are the Real80 nearest to the literal, except the seven rows written in hex,
// which hold the neighbouring Real80 one unit in the last place away.
const PredefinedRow PredefinedRows[] = {
    {"ans", "Vysledek posledniho vypoctu", 0.0L, false},
    {"e", "Eulerovo cislo", 0.0L, true},
    {"pi", "Ludolfovo cislo", NearestToPi, false},
    {"_mp", "Klidova hmotnost protonu [kg]", 1.6726231e-27L, false},
    {"_f", "Faradayova konstanta [C/mol]", 96485.309L, false},
    {"_A0", "Bohruv polomer [m]", 5.29177249e-11L, false},
    {"_c", "Rychlost svetla ve vakuu [m/s]", 299792458.0L, false},
    {"_h", "Plankova konstanta [J*s]", 6.6260755e-34L, false},
    {"_gk", "Gravitacni konstanta [N*m*m/kg*kg]", 0x92BB57A0C69F91D9p-97L, false},  // 6.67259e-11
    {"_e", "Elementarni naboj [C]", 0xBD26D6AAF29FF231p-126L, false},               // 1.60217733e-19
    {"_me", "Klidova hmotnost elektronu [kg]", 0x93CEECA6A82F736Dp-163L, false},    // 9.1093897e-31
    {"_u", "?Eng: Atomic mass unit [kg]", 1.6605402e-27L, false},
    {"_Na", "Avogadrova konstanta [1/mol]", 6.0221367e23L, false},
    {"_k", "Boltzmannova konstanta [J/K]", 1.380658e-23L, false},
    {"_g", "Gravitacni zrychleni [m/s*s]", 9.80665L, false},
    {"_r", "?Eng: Molar gas constant [J/mol*k]", 8.31451L, false},
    {"_e0", "Permitivita vakua [F/m]", 0x9BC3B78A6F69B5AAp-100L, false},  // 8.8541878176204e-12
    {"_u0", "Permeabilita vakua [H/m]", 1.2566370614359e-6L, false},
    {"_uB", "Bohruv magneton [A/m*m]", 9.2740154e-24L, false},
    {"_hk", "Konvertovana (Converted) Plankova konstanta [J*s]", 1.05457266e-34L, false},
    {"_mn", "Klidova hmotnost neutronu [kg]", 1.6749286e-27L, false},
    {"_R8", "Rydbergova konstanta [1/m]", 10973731.53L, false},
    {"_o", "Stefan-Boltzmannova konstanta [W/m*m*k*k*k*k]", 0xF38BEAB3AE1B84D2p-88L, false},  // 5.67051e-8
    {"Zetta", "Prepona [Z]", 1e21L, false},
    {"Exa", "Prepona [E]", 1e18L, false},
    {"peta", "Prepona [P]", 1e15L, false},
    {"tera", "Prepona [T]", 1e12L, false},
    {"giga", "Prepona [G]", 1e9L, false},
    {"Mega", "Prepona [M]", 1e6L, false},
    {"kilo", "Prepona [k]", 1e3L, false},
    {"hecta", "Prepona [h]", 1e2L, false},
    {"deca", "Prepona [da]", 10.0L, false},
    {"deci", "Prepona [d]", 0.1L, false},
    {"centi", "Prepona [c]", 0.01L, false},
    {"mili", "Prepona [m]", 0.001L, false},
    {"micro", "Prepona [u]", 1e-6L, false},
    {"nano", "Prepona [n]", 1e-9L, false},
    {"piko", "Prepona [p]", 0x8CBCCC096F5088CDp-103L, false},   // 1e-12
    {"femto", "Prepona [f]", 0x901D7CF73AB0ACDAp-113L, false},  // 1e-15
    {"atto", "Prepona [a]", 1e-18L, false},
    {"zepto", "Prepona [z]", 1e-21L, false},
    {"yokto", "Prepona [y]", 1e-24L, false},
};

constexpr int32_t PredefinedCount = sizeof PredefinedRows / sizeof PredefinedRows[0];
static_assert(PredefinedCount == 42);

// The physical constants' values in the CODATA 2018 recommended set, for the rows of the same
// names: each the Real80 nearest to the value. c, h, e, k and N_A are exact since the SI of
// 2019, and so are F = N_A e and R = N_A k (written out in full), hbar = h / 2 pi and the
// Stefan-Boltzmann constant 2 pi^5 k^4 / (15 h^3 c^2) (written to 31 digits, far past where the
// nearest Real80 is decided); g is the conventional standard gravity of both sets.
struct SetRow {
  const char* Name;  // as in PredefinedRows
  Real80 Value;
};

const SetRow Codata2018Rows[] = {
    {"_mp", 1.67262192369e-27L},
    {"_f", 96485.3321233100184L},
    {"_A0", 5.29177210903e-11L},
    {"_c", 299792458.0L},
    {"_h", 6.62607015e-34L},
    {"_gk", 6.67430e-11L},
    {"_e", 1.602176634e-19L},
    {"_me", 9.1093837015e-31L},
    {"_u", 1.66053906660e-27L},
    {"_Na", 6.02214076e23L},
    {"_k", 1.380649e-23L},
    {"_g", 9.80665L},
    {"_r", 8.31446261815324L},
    {"_e0", 8.8541878128e-12L},
    {"_u0", 1.25663706212e-6L},
    {"_uB", 9.2740100783e-24L},
    {"_hk", 1.054571817646156391262428003302e-34L},
    {"_mn", 1.67492749804e-27L},
    {"_R8", 10973731.568160L},
    {"_o", 5.670374419184429453970996731889e-8L},
};
static_assert(sizeof Codata2018Rows / sizeof Codata2018Rows[0] == 20);

// The value of a predefined row in the set.
Real80 ValueIn(ConstantSet set, const PredefinedRow& row) {
  if (row.IsEuler) return std::exp(1.0L);
  if (set == ConstantSet::Codata2018) {
    for (const SetRow& other : Codata2018Rows)
      if (std::strcmp(other.Name, row.Name) == 0) return other.Value;
  }
  return row.Value;
}

// Appends the predefined constants to the constants list; a refusal only shortens the list.
// Returns whether every one of them got in.
bool AddPredefinedConstants(Store& store) {
  for (const PredefinedRow& row : PredefinedRows) {
    // nobody is there yet to read the message of an addition: none is made
    store.AddConstantQuietly(row.Name, row.Info, ValueIn(store.PhysicalConstants, row));
  }
  // and the store is left as quiet as the additions found it
  store.StoreStatus = StatusOk;
  store.MessagePending = false;
  store.StoreMessage = ShortText();
  return store.ConstantList.Count == PredefinedCount;
}

}  // namespace

bool Store::Start() {
  ClearVariables();
  ClearConstants();
  if (AddPredefinedConstants(*this)) return true;
  ClearConstants();
  StoreStatus = StatusNoMemory;
  MessagePending = false;
  return false;
}

void Store::StartAsFarAsMemoryGoes() {
  ClearVariables();
  ClearConstants();
  AddPredefinedConstants(*this);
}

void Store::UseConstantSet(ConstantSet set) {
  PhysicalConstants = set;
  const uint8_t status = StoreStatus;
  for (const PredefinedRow& row : PredefinedRows) {
    // the physical constants alone: their names begin with "_"
    if (row.Name[0] == '_') SetConstantValue(NumText::UpperText(ShortText(row.Name)), ValueIn(set, row));
  }
  StoreStatus = status;
}

void Store::Stop() {
  ClearVariables();
  ClearConstants();
  StoreStatus = StatusOk;
  MessagePending = false;
}

}  // namespace kalk::NameStore
