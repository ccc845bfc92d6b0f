// Filling the settings record from environment variables by a field table (settings/field.h):
// the table says which variable feeds which member, how its text converts
// (settings/value_syntax.h) and what stands in for a missing value.
#pragma once

#include <span>

#include "base/environment.h"
#include "base/error.h"
#include "settings/config.h"
#include "settings/field.h"

namespace oci {

// REQUIRES: every field's member has the type its FieldType converts to: std::string for kText,
// bool for kBool, int64_t for kInt and kInt64, float for kFloat32, std::vector<std::string> for
// kList; kList fields have a separator.
//
// Reads one snapshot of `environment`. Where the snapshot holds a name twice, the first entry
// counts, as it does for getenv. Then, for each field in table order:
//   - a variable that is absent or empty is replaced by the field's fallback; without one, the
//     member is left as it is;
//   - the text converts by the field's type: kText as it stands (not trimmed), kBool by
//     parseBool, kInt by parseDecimalInteger in 32 bits (by parseIntegerWithin when the field
//     has bounds), kInt64 in 64 bits, kFloat32 by parseFloat32, kList by splitList at the
//     field's separator;
//   - a text that does not convert leaves the member as it is, and the next field is tried.
//
// Returns no error when every field converted. Otherwise one Error naming every failed field in
// table order, "env:" and then, separated by ";", a blank and each field's message:
//
//   env: parse error on field "OCPUS" of type "float32": ParseFloat: parsing "four": invalid
//   syntax; parse error on field "MaxInstances" of type "int": ParseInt: parsing "x": invalid
//   syntax
//
// with the type names "bool", "int" (kInt), "int64" and "float32". Texts and lists never fail.
// The record is meant to start at its zero value; on error callers discard it whole.
Status parseEnvironment(Config& record, std::span<const Field<Config>> fields,
                        const Environment& environment);

}  // namespace oci
