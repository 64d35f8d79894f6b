/*
 * Picks the start folder if it accepts new files, else a usable documents folder, else start.
 */
#include "quorvant/working_folder.h"

namespace qv {

std::string WorkingFolder(const std::string& start) {
    if (MayCreateFileIn(start)) return start;
    const std::string documents = DocumentsFolder();
    if (!documents.empty() && MayCreateFileIn(documents)) return documents;
    return start;
}

}  // namespace qv
