#include "export/u3d_writer.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "animation/animation_group.h"
#include "authoring/engine_session.h"
#include "core/text_encoding.h"
#include "export/u3d_math.h"
#include "export/u3d_names.h"
#include "scene/viewpoint.h"
#include "test_folder.h"
#include "u3d_file_check.h"

extern char** environ;

namespace kinemo {
namespace {

using testing::checkU3dFile;
using testing::DecodedFile;
using testing::TestFolder;

// xmllint --noout on the text; true when it parses.
bool xmlParses(const std::string& xml) {
    TestFolder folder;
    const std::string path = folder.write("description.xml", xml);
    std::vector<std::string> args{"xmllint", "--noout", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::set<std::string> partRefs(const std::string& xml) {
    std::set<std::string> out;
    const std::regex re("<partRef>([^<]*)</partRef>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

std::vector<std::string> chapterNamesOf(const std::string& xml) {
    std::vector<std::string> out;
    const std::regex re("<u3dChapterName>([^<]*)</u3dChapterName>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::string unescaped(std::string s) {
    for (auto [from, to] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
        for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += std::strlen(to))
            s.replace(p, std::strlen(from), to);
    return s;
}

// Opens path, writes U3D into memory, decodes and checks it.
DecodedFile exportAndCheck(const std::string& path, std::string* bytesOut = nullptr) {
    EngineSession session;
    EXPECT_TRUE(session.open(path, EngineSession::OpenFor::Reading)) << path;
    const std::string bytes = u3dFileBytes();
    DecodedFile file = checkU3dFile(bytes);
    if (bytesOut) *bytesOut = bytes;
    session.discard();
    return file;
}

std::vector<std::string> corpus() {
    const std::string data = KINEMO_TEST_DATA;
    std::vector<std::string> files{KINEMO_EXAMPLE_GUIDE, data + "/animation/state_guide.iv",
                                   data + "/tools/plate_with_hole.wrl"};
    for (const char* name : {"inventor_cover.iv", "inventor_part.iv", "own_guide.iv", "repeated_parts.wrl",
                             "vrml1_part.wrl", "vrml2_parts.wrl"})
        files.push_back(data + "/scene_files/" + name);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "/kicad"))
        if (entry.path().extension() == ".wrl") files.push_back(entry.path().string());
    return files;
}

TEST(U3dWriter, EveryGuideAndCadFileOfTheTestDataDecodes) {
    std::size_t meshes = 0, partMotions = 0;
    for (const std::string& path : corpus()) {
        SCOPED_TRACE(path);
        const DecodedFile file = exportAndCheck(path);
        meshes += file.meshes.size();
        for (const auto& [name, frames] : file.motions) partMotions += name.rfind("camera##", 0) != 0;
        ASSERT_FALSE(file.xml.empty());
        EXPECT_TRUE(xmlParses(file.xml));
        // The description names parts by their U3D node names.
        for (const std::string& ref : partRefs(file.xml)) EXPECT_TRUE(file.modelNodes.count(unescaped(ref))) << ref;
        // Every chapter has its camera motion, named as the description names the chapter.
        const std::vector<std::string> chapters = chapterNamesOf(file.xml);
        std::set<std::string> unique;
        for (const std::string& c : chapters) {
            EXPECT_TRUE(unique.insert(c).second) << "chapter name twice: " << c;
            EXPECT_TRUE(file.motions.count("camera##" + unescaped(c))) << c;
        }
        for (const auto& [shape, shader] : file.materialOfShape) EXPECT_EQ(shader.rfind("Material", 0), 0u);
    }
    EXPECT_GT(meshes, 50u);
    EXPECT_GT(partMotions, 5u);
}

TEST(U3dWriter, ExportingTwiceGivesTheSameBytesAndLeavesTheChapterAndPlace) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
    const auto& chapters = chapterList();
    ASSERT_GE(chapters.size(), 2u);
    AnimationGroup* chosen = chapters[1];
    setCurrentSection(chosen);
    chosen->rewindChapter();
    chosen->runTo(0.5, true, true, false, KindAll, -1, false);
    const double time = animationState().currentTime;
    const std::string first = u3dFileBytes();
    EXPECT_EQ(animationState().currentChapter.load(), chosen);
    EXPECT_DOUBLE_EQ(animationState().currentTime, time);
    const std::string second = u3dFileBytes();
    EXPECT_EQ(first, second);
    session.discard();
}

TEST(U3dWriter, TheCameraNodeStandsWhereTheUsersChapterStarts) {
    EngineSession session;
    ASSERT_TRUE(session.open(KINEMO_EXAMPLE_GUIDE, EngineSession::OpenFor::Reading));
    for (std::size_t index : {std::size_t(1), std::size_t(0)}) {
        AnimationGroup* chosen = chapterList().at(index);
        setCurrentSection(chosen);
        chosen->rewindChapter();
        double expected[3];
        float rotation[4];
        currentViewpoint()->worldPose(expected, rotation);
        chosen->runTo(1.5, true, true, false, KindAll, -1, false);
        const DecodedFile file = checkU3dFile(u3dFileBytes());
        bool found = false;
        for (const testing::DecodedBlock& b : file.blocks) {
            if (b.type != 0xFFFFFF14) continue;
            const testing::DecodedChain chain = testing::readChain(b);
            if (chain.name != "camera") continue;
            testing::ByteReader in(chain.modifiers.at(0).data);
            in.str();
            in.u32();
            in.str();
            float m[16];
            for (float& x : m) x = in.f32();
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[12 + i], expected[i], 1e-3) << index;
            found = true;
        }
        EXPECT_TRUE(found);
    }
    session.discard();
}

std::string meshScene(int columns, int rows, const std::string& partName) {
    std::string points, index;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            points += std::to_string(c) + " " + std::to_string(r) + " " + std::to_string((c * r) % 7) + ",\n";
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const int a = r * columns + c;
            index += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + columns + 1) + " -1 ";
            index +=
                std::to_string(a) + " " + std::to_string(a + columns + 1) + " " + std::to_string(a + columns) + " -1\n";
        }
    return "#VRML V2.0 utf8\nTransform {\n  #name " + partName +
           "\n  children [\n Shape {\n  geometry IndexedFaceSet {\n   coord Coordinate { point [\n" + points +
           "] }\n   coordIndex [\n" + index + "]\n  }\n }\n]}\n";
}

TEST(U3dWriter, MeshesPastTheStaticContextRangeKeepEveryIndexBelowItsCount) {
    TestFolder folder;
    for (int columns : {10, 128, 180}) {
        // 128 x 128 = 16,384 points: past the largest static context.
        const std::string path = folder.write("mesh.wrl", meshScene(columns, columns, "Plate"));
        const DecodedFile file = exportAndCheck(path);
        std::uint32_t largest = 0;
        for (const auto& [name, mesh] : file.meshes) largest = std::max(largest, mesh.positions);
        EXPECT_GE(largest, std::uint32_t(columns * columns) / 2) << columns;
    }
}

TEST(U3dWriter, NamesAreUtf8AndTheDescriptionEscapesThem) {
    TestFolder folder;
    const std::string path = folder.write("names.wrl", meshScene(3, 3, "Nut&Bolt\xF8"));
    const DecodedFile file = exportAndCheck(path);
    bool found = false;
    for (const std::string& name : file.modelNodes)
        if (name.rfind("Nut&Bolt\xC3\xB8(", 0) == 0) found = true;
    EXPECT_TRUE(found);
}

// The example guide with the second chapter titled like the first and the third titled with
// an ampersand, and a text with one.
std::string awkwardGuide(const TestFolder& folder) {
    std::ifstream in(KINEMO_EXAMPLE_GUIDE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t p = text.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        text.replace(p, from.size(), to);
    };
    replace("\"f\">Montage</kmxLANGUAGE>", "\"f\">Demontage</kmxLANGUAGE>");
    replace("\"f\">Zahnrad und Schrauben</kmxLANGUAGE>", "\"f\">Zahnrad & Schrauben</kmxLANGUAGE>");
    replace("\"f\">Zuerst wird der Deckel abgenommen.<", "\"f\">Deckel & Schrauben ab.<");
    return folder.write("awkward.iv", text);
}

TEST(U3dWriter, ChapterTitlesTwiceGetOneUniqueNameInFileAndDescription) {
    TestFolder folder;
    const DecodedFile file = exportAndCheck(awkwardGuide(folder));
    EXPECT_TRUE(xmlParses(file.xml));
    const std::vector<std::string> chapters = chapterNamesOf(file.xml);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0], "Demontage");
    EXPECT_EQ(chapters[1], "Demontage_2");
    EXPECT_EQ(chapters[2], "Zahnrad &amp; Schrauben");
    for (const std::string& c : chapters) EXPECT_TRUE(file.motions.count("camera##" + unescaped(c))) << c;
    EXPECT_NE(file.xml.find("<textPictureContent>Deckel &amp; Schrauben ab.</textPictureContent>"), std::string::npos);
}

TEST(U3dMetadataPieces, PiecesJoinBackAndNeverEndInBlanksOrSplitACharacter) {
    EXPECT_EQ(u3dMetadataPieces(std::string(65535, 'x')).size(), 1u);
    const auto two = u3dMetadataPieces(std::string(65536, 'x'));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].size(), 1u);
    std::mt19937 rng(5);
    const std::vector<std::string> atoms{"a", "b", " ", "\n", "\xC3\xA4", "\xE2\x82\xAC", "<x>", "\t"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int n = int(rng() % 400);
        for (int i = 0; i < n; ++i) text += atoms[rng() % atoms.size()];
        const std::size_t max = 4 + rng() % 20;
        const auto pieces = u3dMetadataPieces(text, max);
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            EXPECT_LE(p.size(), max);
            if (!p.empty()) {
                EXPECT_NE(static_cast<unsigned char>(p[0]) & 0xC0, 0x80) << "split character";
            }
            if (i + 1 < pieces.size() && p.find_first_not_of(" \t\n") != std::string::npos) {
                EXPECT_FALSE(std::isspace(static_cast<unsigned char>(p.back()))) << "piece ends in a blank";
            }
            joined += p;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(U3dLights, AZeroDirectionGetsTheIdentityRotation) {
    const float zero[3] = {0, 0, 0};
    const u3dmath::Q q = rotationFromMinusZ(zero);
    EXPECT_EQ(q, (u3dmath::Q{1, 0, 0, 0}));
    const float down[3] = {0, -2, 0};
    for (double x : rotationFromMinusZ(down)) EXPECT_TRUE(std::isfinite(x));
    const float back[3] = {0, 0, 3};
    EXPECT_EQ(rotationFromMinusZ(back), (u3dmath::Q{0, 1, 0, 0}));
}

}  // namespace
}  // namespace kinemo
