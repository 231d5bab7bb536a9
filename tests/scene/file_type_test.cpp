#include "core/file_type.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kinemo {
namespace {

TEST(FileType, IsDecidedByTheFinalExtensionOnly) {
    EXPECT_EQ(fileTypeOf("/home/a/old.wrl/guide.bvr"), FileTypeBvr);
    EXPECT_EQ(fileTypeOf("/home/a/guide.bvr.wrl"), FileTypeWrl);
    EXPECT_EQ(fileTypeOf("/data.bvr/guide"), FileTypeNone);
    EXPECT_EQ(fileTypeOf("C:\\guides.iv\\pump.ros"), FileTypeRos);
    EXPECT_EQ(fileTypeOf("pack.exe"), FileTypeExe);
}

TEST(FileType, IsDecidedWithoutRegardToCase) {
    EXPECT_EQ(fileTypeOf("GUIDE.BVR"), FileTypeBvr);
    EXPECT_EQ(fileTypeOf("model.WRL"), FileTypeWrl);
    EXPECT_EQ(fileTypeOf("/A.B/pump.Ros"), FileTypeRos);
    EXPECT_EQ(fileTypeOf("part.IV"), FileTypeIv);
    EXPECT_EQ(fileTypeOf("PACK.EXE"), FileTypeExe);
    EXPECT_EQ(fileTypeOf("MODEL.BVRX"), FileTypeNone);
}

TEST(FileType, TheFirstBytesTellDocumentsFromOtherFiles) {
    for (const char* head : {"#KINEMBIN V01\x05", "#VRML V2.0 utf8\n", "#VRML V1.0 ascii", "#Inventor V2.1 ascii",
                             "#KINEMML V2.0 utf8", "#Kinemo Standard Version 8.09", "#Orvandel Builder Version 3.0",
                             "\xEF\xBB\xBF#VRML V2.0 utf8"})
        EXPECT_TRUE(hasDocumentHeader(head)) << head;
    for (const char* head : {"garbage", "", "#", "#vrml V2.0 utf8", " #VRML V2.0", "Transform { }", "#KINEMBI",
                             "%PDF-1.4", "MZ\x90"})
        EXPECT_FALSE(hasDocumentHeader(head)) << head;
}

TEST(FileType, CheckingAFileLooksAtItsFirstBytesOnly) {
    const std::string folder = ::testing::TempDir();
    const std::string good = folder + "file_type_good.BVR", bad = folder + "file_type_bad.bvr";
    {
        std::ofstream(good, std::ios::binary) << "#KINEMBIN V01" << std::string(100000, '\xff');
        std::ofstream(bad, std::ios::binary) << "garbage";
    }
    EXPECT_EQ(checkDocumentFile(good), DocumentCheck::Recognised);
    EXPECT_EQ(checkDocumentFile(bad), DocumentCheck::NotADocument);
    EXPECT_EQ(checkDocumentFile(folder + "file_type_missing.bvr"), DocumentCheck::CannotOpen);
    EXPECT_EQ(checkDocumentFile(folder), DocumentCheck::CannotOpen);
    EXPECT_EQ(documentRefusalText(DocumentCheck::NotADocument, bad), bad + " is neither a guide nor a scene file");
    EXPECT_EQ(documentRefusalText(DocumentCheck::CannotOpen, bad), "Could not open file " + bad);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

TEST(FileType, KnowsEveryDocumentType) {
    EXPECT_EQ(fileTypeOf("a.iv"), FileTypeIv);
    EXPECT_EQ(fileTypeOf("a.u3d"), FileTypeU3d);
    EXPECT_EQ(fileTypeOf("a.pdf"), FileTypePdf);
    EXPECT_TRUE(isBinaryDocumentType(fileTypeOf("a.exe")));
    EXPECT_FALSE(isBinaryDocumentType(fileTypeOf("a.iv")));
    EXPECT_STREQ(fileTypeName(FileTypeBvr), "Binary VR File");
}

}  // namespace
}  // namespace kinemo
