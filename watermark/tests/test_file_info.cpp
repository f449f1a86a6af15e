// File-information tokens: names from paths, the date and zone values, the metadata
// sources in their order, the empty placeholder, and the one-pass expansion.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "utils/dictionary.h"
#include "utils/tests/temp_folder.h"
#include "watermark/render/file_info.h"

using namespace WatermarkFrame;

namespace {

// The label is looked up at run time, so the expected text follows the dictionary and not one
// fixed language.
std::wstring Placeholder(const wchar_t* key) {
    return L"<" + std::wstring(localization::dictionary::LookupText(key)) + L">";
}

// Takes the text by value because the expansion edits its argument in place; tests can then pass
// literals and compare the returned copy.
std::wstring Expand(std::wstring text, const FILE_INFO& info) {
    WFExpandFileInfoTokens(text, info);
    return text;
}

// Month, weekday and AM/PM names depend on LC_TIME, so tests that compare them run under the "C"
// locale. The setting belongs to the whole process and has to be put back afterwards.
class LcTimeC : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null name setlocale only reports the current locale. The returned text may be
        // overwritten by the next setlocale call, so it is copied before the switch.
        saved_ = std::setlocale(LC_TIME, nullptr);
        std::setlocale(LC_TIME, "C");
    }
    void TearDown() override { std::setlocale(LC_TIME, saved_.c_str()); }

private:
    std::string saved_;
};

// Builds the narrow-string form in which the photo test passes all its metadata, dates and zone
// offset included.
PROPVARIANT Narrow(const char* text) {
    PROPVARIANT v;
    v.vt = VT_LPSTR;
    v.pszVal = text;
    return v;
}

}  // namespace

// A path without a slash gives neither name nor folder. Otherwise the folder is the last directory
// alone, and the name ends at its last dot: "archive.tar.gz" leaves "archive.tar", and ".hidden"
// leaves nothing.
TEST(FileInfoNames, SplitsAtSlashes) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* folder;
    } cases[] = {
        {L"/Photos/2020/IMG_0001.JPG", L"IMG_0001", L"2020"},
        {L"/IMG.JPG", L"IMG", L""},
        {L"Photos/IMG.JPG", L"IMG", L"Photos"},
        {L"IMG.JPG", L"", L""},
        {L"/Photos/", L"", L""},
        {L"", L"", L""},
        {L"/a/archive.tar.gz", L"archive.tar", L"a"},
        {L"/a/.hidden", L"", L"a"},
        {L"/a/Logo.png", L"Logo", L"a"},
    };
    for (const Case& c : cases) {
        std::wstring name, folder;
        WFSplitFileNameAndFolder(name, folder, c.path);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
    }
}

TEST(FileInfoNames, OutputPlaceholdersAndInputsLeftEmpty) {
    FILE_INFO info;
    // An input path without a slash leaves slots 0 and 1 empty, with no placeholder, while a null
    // output path puts labels in slots 2 and 3.
    WFFileInfoSetFileNames(info, L"IMG.JPG", nullptr);
    EXPECT_EQ(info.values[0], L"");
    EXPECT_EQ(info.values[1], L"");
    EXPECT_EQ(info.values[2], Placeholder(L"IDS_WATERMARKEPANEL_FILEINFO_FILENAME"));
    EXPECT_EQ(info.values[3], Placeholder(L"IDS_WATERMARKEPANEL_FILEINFO_FOLDERNAME"));
    const std::wstring out = L"/out/web/final.png";
    WFFileInfoSetFileNames(info, L"/in/IMG.JPG", &out);
    // The output folder is "web" and not "/out/web", and both names lose their extension.
    EXPECT_EQ(Expand(L"{(FILE)}>{(OUTFOLDER)}/{(OUTFILE)}", info), L"IMG>web/final");
}

// The hours cover both ends of the 12-hour clock: 0 and 12 both show as 12, with AM and PM, and 13
// becomes 1. Doubled letters such as hh pad to two digits.
TEST_F(LcTimeC, DateAndTimeValues) {
    struct Case {
        int hour;
        const wchar_t* expected;
    } cases[] = {
        {5, L"2021-03-04 05:06 5AM Mar March Thu Thursday 5 05"},
        {0, L"2021-03-04 00:06 12AM Mar March Thu Thursday 12 12"},
        {13, L"2021-03-04 13:06 1PM Mar March Thu Thursday 1 01"},
        {12, L"2021-03-04 12:06 12PM Mar March Thu Thursday 12 12"},
    };
    for (const Case& c : cases) {
        SYSTEMTIME d{};
        // The weekday is its own field, counted from Sunday = 0, so 4 has to match the date, a
        // Thursday.
        d.wYear = 2021, d.wMonth = 3, d.wDay = 4, d.wDayOfWeek = 4, d.wHour = WORD(c.hour), d.wMinute = 6,
        d.wSecond = 7;
        FILE_INFO info;
        WFFormatFileInfoDateTime(info, d, true);
        EXPECT_EQ(Expand(L"{(Y)}-{(MM)}-{(DD)} {(HH)}:{(mm)} {(h)}{(AP)} {(MMM)} {(MMMM)} {(w)} {(W)} {(h)} {(hh)}",
                         info),
                  c.expected);
        EXPECT_EQ(Expand(L"{(M)}/{(D)} {(H)} {(m)} {(s)} {(ss)}", info),
                  L"3/4 " + std::to_wstring(c.hour) + L" 6 7 07");
    }
    FILE_INFO none;
    WFFormatFileInfoDateTime(none, SYSTEMTIME{}, false);
    // With false as the last argument the date slots 11..28 hold empty strings; the placeholder
    // for a missing date shows up in WFFillFileInfo.
    for (int i = 11; i <= 28; ++i) EXPECT_EQ(none.values[i], L"") << i;
}

// The sign goes in front and the digits come from the absolute value: -90 is 1 hour 30, so
// "-01:30", where rounding the hours down would give -02. Zero takes a plus sign.
TEST(FileInfoZone, SignHoursAndMinutes) {
    struct Case {
        int minutes;
        const wchar_t *hh, *hhmm, *colon;
    } cases[] = {{-90, L"-01", L"-0130", L"-01:30"}, {0, L"+00", L"+0000", L"+00:00"},
                 {345, L"+05", L"+0545", L"+05:45"}, {-720, L"-12", L"-1200", L"-12:00"}};
    for (const Case& c : cases) {
        FILE_INFO info;
        WFFormatFileInfoTimeZone(info, c.minutes);
        EXPECT_EQ(info.values[29], c.hh);
        EXPECT_EQ(info.values[30], c.hhmm);
        EXPECT_EQ(info.values[31], c.colon);
    }
}

TEST(FileInfoExpand, TokensCaseSensitiveOnePassAndUntouchedTexts) {
    FILE_INFO info;
    // Each slot holds its own index, so the expanded text shows which slot a token reads, such as
    // 12 for (M) and 24 for (m).
    for (int i = 0; i < FILE_INFO_COUNT; ++i) info.values[i] = L"v" + std::to_wstring(i);
    EXPECT_EQ(Expand(L"{(M)}{(m)}{(H)}{(h)}{(W)}{(w)}", info), L"v12v24v22v20v19v18");
    // Both tokens read slot 6.
    EXPECT_EQ(Expand(L"{(ARTIST)}+{(CREATOR)}", info), L"v6+v6");
    EXPECT_EQ(Expand(L"no open )} here {(FILE)", info), L"no open )} here {(FILE)");
    // An unknown token is copied as it stands. In "{({(FILE)}" the first opening has no token of
    // its own: it stays as text and the inner {(FILE)} is still replaced by v0.
    EXPECT_EQ(Expand(L"{(UNKNOWN)} {({(FILE)}", info), L"{(UNKNOWN)} {(v0");
    // A value holding a token's text stays as it is: values are never scanned.
    info.values[4] = L"{(OUTFOLDER)}";
    info.values[5] = L"%s%n{(";
    // The description ends in "{(" and the text after its token is ")}", so the result contains
    // "{()}", which must not be taken for a token. The percent signs also stay plain text.
    EXPECT_EQ(Expand(L"{(TITLE)}|{(DESC)})}", info), L"{(OUTFOLDER)}|%s%n{()}");
}

TEST_F(LcTimeC, FilledFromAPhotoOnDisk) {
    TempFolder dir;
    ImageFile::SetTempFolder(dir.WidePath().c_str());
    CImageDataInfo image;
    ASSERT_TRUE(image.Create(8, 8, 3, 1));
    // A row is 8 pixels x 3 channels = 24 bytes, and each is filled from its own start because
    // rows need not be contiguous.
    for (int y = 0; y < 8; ++y) std::fill_n(image.GetPixelPtr(0, y), 24, 100);
    ImageFile::METADATA_SET set;
    set.ifd0 = std::make_unique<ImageFile::METADATA_ITEMS<unsigned short>>();
    // Two values need tidying: the creator (315) is just spaces and must count as missing, and the
    // description (270) must lose the control characters after "A lake".
    set.ifd0->items = {{271, Narrow("Maker")}, {272, Narrow("Model X")}, {315, Narrow("  ")},
                       {270, Narrow("A lake\x01\x02")}, {33432, Narrow("(c) Ana")}};
    set.exif = std::make_unique<ImageFile::METADATA_ITEMS<unsigned short>>();
    set.exif->items = {{36867, Narrow("2021:03:04 13:06:07")}, {36881, Narrow("-01:30")}};
    ImageFile::SAVE_OPTIONS options;
    const std::wstring path = dir.WidePath("IMG_0042.jpg");
    ASSERT_EQ(ImageFile::SaveImageFile(image, set, options, path.c_str(), nullptr), 0);
    ImageFile::IMAGE_FILE_DATA record;
    // Reading the record back from the saved file takes the values through the real writer and
    // reader.
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str()), 0);

    FILE_INFO info;
    WFFillFileInfo(info, record, nullptr, nullptr);
    const std::wstring empty = Placeholder(L"IDS_WATERMARKEPANEL_EMPTY");
    EXPECT_EQ(Expand(L"{(FILE)}|{(MAKE)}|{(MODEL)}|{(DESC)}|{(COPYRIGHT)}", info),
              L"IMG_0042|Maker|Model X|A lake|(c) Ana");
    EXPECT_EQ(info.values[6], empty) << "blank creator";
    EXPECT_EQ(info.values[4], empty) << "no title";
    EXPECT_EQ(Expand(L"{(Y)}-{(MM)}-{(DD)} {(h)}{(AP)} {(hh)} {(+hh:mm)} {(+hhmm)}", info),
              L"2021-03-04 1PM 01 -01:30 -0130");
    // An output name that is not known yet shows its own label, which differs from the placeholder
    // for missing metadata.
    EXPECT_EQ(info.values[2], Placeholder(L"IDS_WATERMARKEPANEL_FILEINFO_FILENAME"));

    // A pending title edit wins over the file (and the file has none).
    ImageFile::MetadataModifyItems edits;
    ImageFile::CreateMetadataModifyItems(edits);
    auto* title = dynamic_cast<ImageFile::MetadataModifyString*>(edits[ImageFile::MODIFY_TITLE]);
    ASSERT_NE(title, nullptr);
    title->enabled = true;
    // The edited title contains a token's text, which must come out literally because values are
    // not expanded again.
    title->value->text = L"Edited {(FILE)}";
    const std::wstring out = L"/exports/web/out.png";
    // The same info is filled a second time, so the title edit has to replace the placeholder left
    // by the first call.
    WFFillFileInfo(info, record, &out, &edits);
    EXPECT_EQ(Expand(L"{(TITLE)} in {(OUTFOLDER)}", info), L"Edited {(FILE)} in web");
    // The items made by CreateMetadataModifyItems are released by this matching call.
    ImageFile::DeleteMetadataModifyItems(edits);
    ImageFile::SetTempFolder(nullptr);
}

TEST_F(LcTimeC, NoCaptureDateGivesTheEmptyPlaceholder) {
    ImageFile::IMAGE_FILE_DATA record;
    // The record is built by hand with nothing but a path, so no file is read.
    record.path = L"/gone/IMG.JPG";
    FILE_INFO info;
    WFFillFileInfo(info, record, nullptr, nullptr);
    const std::wstring empty = Placeholder(L"IDS_WATERMARKEPANEL_EMPTY");
    EXPECT_EQ(Expand(L"{(Y)}-{(MM)}-{(DD)}", info), empty + L"-" + empty + L"-" + empty);
    // The range goes on to 31, so the zone slots 29..31 get the placeholder as well.
    for (int i = 11; i <= 31; ++i) EXPECT_EQ(info.values[i], empty) << i;
    EXPECT_EQ(info.values[0], L"IMG");
}

TEST(FileInfoValues, LongValuesAreCut) {
    ImageFile::IMAGE_FILE_DATA record;
    record.path = L"/a/b.jpg";
    // Tag 271 is the maker, which lands in slot 8. A value far over the limit must come out at
    // exactly kMaxFileInfoValue characters.
    record.displayTexts.tags[271] = std::wstring(100000, L'x');
    FILE_INFO info;
    WFFillFileInfo(info, record, nullptr, nullptr);
    EXPECT_EQ(info.values[8].size(), kMaxFileInfoValue);
}
