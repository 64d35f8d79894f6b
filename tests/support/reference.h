// The list built line by line from ListPos, ReplPos and PadNum, the plain
// reading of how a link is made. Slow; the fast generator must write exactly
// the same bytes.
#pragma once

#include "quorvant/generator.h"
#include "quorvant/output.h"

namespace qv {

void GenerateReference(const Plan& plan, Writer& out);

}  // namespace qv
