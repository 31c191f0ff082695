// The "paths" rules, read on the path's text alone: nothing here touches the disk, as the
// start screen asks on every frame.
#include "locate/pathrules.h"

#include "base/lang.h"

std::string folderRefusal(const std::vector<pathRule>& rules, std::string_view folder) {
  for (pathRule r : rules) {
    if (r == pathRule::ascii) {
      for (unsigned char c : folder)
        if (c < 0x20 || c > 0x7e)
          return tr(
              "The setup cannot build in a folder whose path has letters other than A to Z. Choose another "
              "build folder.");
    } else if (folder.find(' ') != std::string_view::npos) {
      return tr("The setup cannot build in a folder whose path has spaces. Choose another build folder.");
    }
  }
  return {};
}
