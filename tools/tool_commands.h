#pragma once
// The subcommands of kinemo-tool that live in files of their own.
#include <string_view>
#include <vector>

namespace kinemo::tool {

int infoCommand(const std::vector<std::string_view>& args);
int convertCommand(const std::vector<std::string_view>& args);
// export-xml FILE OUT: the animation XML description alone.
int exportXmlCommand(const std::vector<std::string_view>& args);
// export-pdf FILE TEMPLATE.pdf OUT.pdf [options]: the guide as a 3D annotation with its player on
// a page of the template.
int exportPdfCommand(const std::vector<std::string_view>& args);
// render FILE OUT [--size WxH] [--viewpoint N] [--chapter N] [--stop K | --time T | --end]
// [--language NAME]: one frame into a PNG or BMP file, the guide played to that place.
int renderCommand(const std::vector<std::string_view>& args);
// state FILE [--chapter N] [--stop K | --time T | --end] [--language NAME]: the guide played to
// that place, as JSON.
int stateCommand(const std::vector<std::string_view>& args);
// detect-circle FILE NODE X Y Z: the hole or cylinder on the part NODE (an id or a name) around
// the world point, as JSON (kind, centre, axis, radius, match), or null.
int detectCircleCommand(const std::vector<std::string_view>& args);
// reduce FILE OUT FRACTION [--node NODE]: every face set below NODE (the root by default) reduced
// to FRACTION (0 < FRACTION < 1) of its triangles, written to OUT.
int reduceCommand(const std::vector<std::string_view>& args);
// edit FILE OUT [SCRIPT]: FILE opened, the edit script run on it, OUT written by its type.
int editCommand(const std::vector<std::string_view>& args);
// export-moves FILE OUT: the motion table of FILE (translations, rotations and helical motions
// with their durations, tab-separated) written to OUT.
int exportMovesCommand(const std::vector<std::string_view>& args);
// pick FILE X Y [options of render]: what a click at pixel (X, Y) of the picture render draws
// hits, as JSON (node, shape, name, point, normal, distance).
int pickCommand(const std::vector<std::string_view>& args);
// measure FILE X1 Y1 X2 Y2 [options of render]: the distance, direction and vector between the
// points two clicks hit, as JSON.
int measureCommand(const std::vector<std::string_view>& args);
// export-docx FILE OUT.docx [--template T.docx] [--language NAME] [--size WxH]: the printable
// guide as a Word document.
int exportDocxCommand(const std::vector<std::string_view>& args);
// export-texts FILE OUT [--language NAME]: the translators' exchange file of the guide in that
// language; export-secure-texts FILE OUT [--language NAME]: its secure text segments.
int exportTextsCommand(const std::vector<std::string_view>& args);
int exportSecureTextsCommand(const std::vector<std::string_view>& args);
// send CODE [ARG]: a steering record to the running desktop program.
int sendCommand(const std::vector<std::string_view>& args);

}  // namespace kinemo::tool
