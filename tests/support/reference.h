// The list built line by line from ListPos, ReplPos and PadNum, the plain
// reading of how a link is made. Slow; the fast generator must write exactly
// the same bytes and report its progress after the same lines.
#pragma once

#include "quorvant/generator.h"
#include "quorvant/output.h"

namespace qv {

// Reports after every 65,536th line and after the line that completes a MiB
// since the last report, then once at the end. False when cancelled.
bool GenerateReference(const Plan& plan, Writer& out, const Progress& progress = {});

}  // namespace qv
