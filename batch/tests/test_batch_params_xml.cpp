/*
 * Checks how a CBatchParams record is read from XML, written back to it and copied between
 * records. Text goes in through ReadText and comes out through Written, and both take a form
 * number: 0 for the settings form, 1 for the shorter preset form. The two long literals feed the
 * round trip, and each is used once more, for the key by key check and for the locale check. A
 * table of small documents then pins what odd, missing or out-of-range values do to a record that
 * already holds something. The last test works without XML and covers applying a preset and
 * copying a record.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>

#include "batch/tests/batch_xml_fixture.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/profile_lists.h"

using LVCTRL::CBatchParams;
namespace cp = ImageProcess::ColorProfile;

namespace {

// Every key set away from its default, metadata edits included.
const char kRichSettings[] = R"(<batch_settings>
<mode>convert</mode>
<output><format><file_type>png</file_type><quality>77</quality><compression>lzw</compression>
<bit_depth>16</bit_depth><color_space>Adobe RGB (1998)</color_space><remove_metadata>10</remove_metadata>
<remove_all_metadata>1</remove_all_metadata></format>
<to_source_folder>1</to_source_folder><folder>/home/u/out &amp; more</folder>
<create_date_subfolder>1</create_date_subfolder><date_ymd>0</date_ymd><date_sep>_</date_sep>
<filename>*_$Y-###</filename><num_start>42</num_start>
<filename_list><filename>a</filename><filename>b#</filename></filename_list></output>
<metadata enable="true"><title>A title</title><keywords>sun; sea</keywords></metadata>
<overwrite_option>skip</overwrite_option><show_folder_after_batch>0</show_folder_after_batch>
<remove_processed>1</remove_processed><input_file_type>raw</input_file_type>
<sort ascending="false">date_time</sort><thumb_type>large</thumb_type><preview_effect>0</preview_effect>
<thumb_quality>1</thumb_quality><last_input_folder>/media/card/DCIM</last_input_folder>
</batch_settings>)";

// The second document takes the branches the first leaves out: rotation, a resize by width and
// height, and no mode element. Its fractions, 72.5, 12.25 and 8.5, are exact in binary, so a test
// can compare them with plain equality.
const char kRichEditing[] = R"(<batch_settings>
<output><format><file_type>tif</file_type><compression>none</compression><bit_depth>8</bit_depth></format>
<filename>IMG-####</filename><num_start>0</num_start></output>
<basic_edit><rotate_flip enable="true"><rotate>cw</rotate><flip>vert</flip></rotate_flip>
<resize enable="true"><mode>width_height</mode><unit>inch</unit><set_resolution>1</set_resolution><resolution>72.5</resolution>
<res_unit>cm</res_unit><width>12.25</width><height>8.5</height></resize></basic_edit>
<metadata enable="false"/>
<overwrite_option>rename</overwrite_option>
</batch_settings>)";

// Writing what was read writes the same bytes again: for a default record, for the rich
// documents and for a record whose history was trimmed.
TEST(BatchParamsXml, WriteReadWriteGivesTheSameBytes) {
    // The null pointer stands for a record that reads nothing and keeps its defaults. It needs the
    // cast because a bare nullptr has another type than the two literals, and the braced list
    // could not settle on one element type.
    for (int presetForm : {0, 1}) {
        for (const char* source : {static_cast<const char*>(nullptr), kRichSettings, kRichEditing}) {
            CBatchParams first;
            // The source is read in form 0 even when the form under test is 1, since both literals
            // are written in the settings form. Only the text in between uses presetForm.
            if (source) ReadText(first, source, 0);
            const std::string written = Written(first, presetForm);
            CBatchParams second;
            ReadText(second, written, presetForm);
            // Texts are compared, not records, so a key that the form leaves out of its output is
            // not covered here. In form 1 that goes for the sort order and the template list, for
            // instance.
            EXPECT_EQ(Written(second, presetForm), written) << presetForm << "\n" << written;
        }
    }
}

// Words in the document become small numbers in the record: convert is mode 0, png is type 4, the
// underscore is separator 2 and raw is input type 6. A change to one of these numbers has to be
// made here too.
TEST(BatchParamsXml, ReadsEveryKeyOfTheSettingsForm) {
    CBatchParams p;
    ReadText(p, kRichSettings, 0);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.output.format.file_type, 4);
    EXPECT_EQ(p.output.format.quality, 77);
    EXPECT_EQ(p.output.format.compression, 1);
    EXPECT_TRUE(p.output.format.bit16);
    EXPECT_EQ(p.output.format.remove_metadata, 10);
    EXPECT_TRUE(p.output.format.remove_all_metadata);
    EXPECT_TRUE(p.output.to_source_folder);
    // The document holds the escaped ampersand, the record the plain one.
    EXPECT_EQ(p.output.folder, L"/home/u/out & more");
    EXPECT_TRUE(p.output.create_date_subfolder);
    EXPECT_FALSE(p.output.date_ymd);
    EXPECT_EQ(p.output.date_sep, 2);
    EXPECT_EQ(p.output.filename, L"*_$Y-###");
    EXPECT_EQ(p.output.num_start, 42);
    EXPECT_EQ(p.output.filename_list, (std::vector<std::wstring>{L"a", L"b#"}));
    EXPECT_TRUE(p.metadata_enable);
    EXPECT_TRUE(p.metadata_items[ImageFile::MODIFY_TITLE]->IsActive());
    // The word has to match in case: skip gives 3 here, while Skip in the table below falls back
    // to 0.
    EXPECT_EQ(p.overwrite_option, 3);
    EXPECT_FALSE(p.show_folder_after_batch);
    EXPECT_TRUE(p.remove_processed);
    EXPECT_EQ(p.input_file_type, 6);
    EXPECT_EQ(p.sort, 2);
    EXPECT_FALSE(p.ascending);
    EXPECT_EQ(p.thumb_type, 2);
    EXPECT_FALSE(p.preview_effect);
    EXPECT_TRUE(p.thumb_quality);
    EXPECT_EQ(p.last_input_folder, L"/media/card/DCIM");
}

TEST(BatchParamsXml, WritesTheFormsAsStored) {
    CBatchParams p;
    const std::string settings = Written(p, 0);
    // The element is looked up among the root's direct children instead of searching the text,
    // because resize can have a mode element of its own, as in kRichEditing, and a text search
    // would find that one as well.
    EXPECT_EQ(ParseElement(settings)->FirstChildElement("mode"), nullptr);
    EXPECT_NE(settings.find("<metadata enable=\"false\" />"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<basic_edit>"), std::string::npos);
    EXPECT_NE(settings.find("<filename_list>"), std::string::npos);
    p.mode = 1;
    // The third argument names the root element. With mode 1 the preset leaves out basic_edit,
    // which the settings form above did write.
    const std::string rename = Written(p, 1, "znlv_batch_preset");
    EXPECT_NE(rename.find("<mode>rename</mode>"), std::string::npos);
    EXPECT_EQ(rename.find("<basic_edit>"), std::string::npos);
    EXPECT_NE(rename.find("<format>"), std::string::npos);  // the format travels, applying keeps it
    // The names are searched without their closing bracket, so an element with attributes, such as
    // sort with ascending, would be found too. Metadata is missing because it is switched off in
    // this record; the preset test further down switches it on and finds it.
    for (const char* absent : {"<metadata", "<filename_list>", "<sort", "<last_input_folder"})
        EXPECT_EQ(rename.find(absent), std::string::npos) << absent;
}

// A stored colour space is in effect as soon as it is read.
TEST(BatchParamsXml, ColorSpaceResolvesOnRead) {
    // One record goes through all three reads, so each read also has to replace what the one
    // before it left behind.
    CBatchParams p;
    ReadText(p, "<b><output><format><color_space>adobe RGB (1998)</color_space></format></output></b>", 0);
    ASSERT_NE(p.output.format.profile, nullptr);
    // The pointers are compared, so the record must refer to the list's own entry. The document
    // spells the name with a small a, which shows that the lookup ignores case, and the next save
    // writes the list's spelling.
    EXPECT_EQ(p.output.format.profile, cp::FindProfileByName(cp::GetBuiltinProfileList(), L"Adobe RGB (1998)"));
    EXPECT_NE(Written(p, 0).find("<color_space>Adobe RGB (1998)</color_space>"), std::string::npos);

    // A profile not installed here keeps its name for the next save.
    ReadText(p, "<b><output><format><color_space>Studio Proof 7</color_space></format></output></b>", 0);
    EXPECT_EQ(p.output.format.profile, nullptr);
    EXPECT_EQ(p.output.format.color_space, L"Studio Proof 7");
    EXPECT_NE(Written(p, 0).find("<color_space>Studio Proof 7</color_space>"), std::string::npos);

    // A format element without a color_space clears both the profile and the name left by the read
    // before. Missing bit_depth, in contrast, keeps its old value, as a row below shows.
    ReadText(p, "<b><output><format><quality>5</quality></format></output></b>", 0);
    EXPECT_EQ(p.output.format.profile, nullptr);
    EXPECT_TRUE(p.output.format.color_space.empty());
}

// One case of the table. The before step gives the field a value that differs from the fallback
// where the two must be told apart: num_start begins at 8, so ending at 1 means it was reset and
// not kept.
struct ReadRow {
    const char* label;
    const char* xml;  // children of the root, settings form
    std::function<void(CBatchParams&)> before;
    std::function<bool(const CBatchParams&)> check;
};

TEST(BatchParamsXml, ReadingRows) {
    const auto none = [](CBatchParams&) {};
    // Sets type 2, while the word bmp reads as 5, so a kept type and a newly read one give
    // different results.
    const auto bmp = [](CBatchParams& p) { p.output.format.file_type = 2; };
    // Bad input ends in one of three ways. Numbers out of range go to the nearest limit: 300
    // becomes 255 for remove_metadata, 1234567 becomes 999999 for num_start. Some fields fall
    // back: an empty or NaN num_start gives 1, an unknown mode gives 2. Others keep what they had:
    // file_type, compression, and bit_depth given NaN. Case matters for file_type, where JPG is
    // not taken, but not for compression, where LZW is. An empty filename_list empties the
    // history, while an absent one leaves it alone.
    const ReadRow rows[] = {
        {"unknown mode is editing", "<mode>Rename</mode>", [](CBatchParams& p) { p.mode = 0; },
         [](const CBatchParams& p) { return p.mode == 2; }},
        {"num_start -5", "<output><num_start>-5</num_start></output>", none,
         [](const CBatchParams& p) { return p.output.num_start == 0; }},
        {"num_start 1234567", "<output><num_start>1234567</num_start></output>", none,
         [](const CBatchParams& p) { return p.output.num_start == 999999; }},
        {"empty num_start", "<output><num_start/></output>", [](CBatchParams& p) { p.output.num_start = 8; },
         [](const CBatchParams& p) { return p.output.num_start == 1; }},
        {"num_start NaN", "<output><num_start>nan</num_start></output>",
         [](CBatchParams& p) { p.output.num_start = 8; }, [](const CBatchParams& p) { return p.output.num_start == 1; }},
        {"file_type jpeg keeps the type", "<output><format><file_type>jpeg</file_type></format></output>", bmp,
         [](const CBatchParams& p) { return p.output.format.file_type == 2; }},
        {"file_type gif keeps the type", "<output><format><file_type>gif</file_type></format></output>", bmp,
         [](const CBatchParams& p) { return p.output.format.file_type == 2; }},
        {"file_type JPG keeps the type", "<output><format><file_type>JPG</file_type></format></output>", bmp,
         [](const CBatchParams& p) { return p.output.format.file_type == 2; }},
        {"file_type bmp", "<output><format><file_type>bmp</file_type></format></output>", bmp,
         [](const CBatchParams& p) { return p.output.format.file_type == 5; }},
        {"compression LZW", "<output><format><compression>LZW</compression></format></output>", none,
         [](const CBatchParams& p) { return p.output.format.compression == 1; }},
        {"unknown compression kept", "<output><format><compression>jpeg</compression></format></output>",
         [](CBatchParams& p) { p.output.format.compression = 0; },
         [](const CBatchParams& p) { return p.output.format.compression == 0; }},
        {"missing bit_depth keeps 16 bits", "<output><format><quality>90</quality></format></output>",
         [](CBatchParams& p) { p.output.format.bit16 = true; },
         [](const CBatchParams& p) { return p.output.format.bit16 && p.output.format.quality == 90; }},
        {"bit_depth 8", "<output><format><bit_depth>8</bit_depth></format></output>",
         [](CBatchParams& p) { p.output.format.bit16 = true; }, [](const CBatchParams& p) { return !p.output.format.bit16; }},
        {"bit_depth NaN kept", "<output><format><bit_depth>NaN</bit_depth></format></output>",
         [](CBatchParams& p) { p.output.format.bit16 = true; }, [](const CBatchParams& p) { return p.output.format.bit16; }},
        {"quality 0", "<output><format><quality>0</quality></format></output>", none,
         [](const CBatchParams& p) { return p.output.format.quality == 1; }},
        {"quality huge", "<output><format><quality>99999999999999999999</quality></format></output>", none,
         [](const CBatchParams& p) { return p.output.format.quality == 98; }},
        {"quality inf kept", "<output><format><quality>inf</quality></format></output>", none,
         [](const CBatchParams& p) { return p.output.format.quality == 98; }},
        {"remove_metadata 300", "<output><format><remove_metadata>300</remove_metadata></format></output>", none,
         [](const CBatchParams& p) { return p.output.format.remove_metadata == 255; }},
        {"date_sep --", "<output><date_sep>--</date_sep></output>", none,
         [](const CBatchParams& p) { return p.output.date_sep == 0; }},
        {"empty filename_list empties", "<output><filename_list/></output>", none,
         [](const CBatchParams& p) { return p.output.filename_list.empty(); }},
        {"empty entries dropped", "<output><filename_list><filename/><filename>x</filename></filename_list></output>",
         none, [](const CBatchParams& p) { return p.output.filename_list == std::vector<std::wstring>{L"x"}; }},
        {"absent filename_list kept", "<output><num_start>3</num_start></output>", none,
         [](const CBatchParams& p) { return p.output.filename_list.size() == 7; }},
        {"absent output kept", "<show_folder_after_batch>0</show_folder_after_batch>",
         [](CBatchParams& p) { p.output.folder = L"/keep"; }, [](const CBatchParams& p) { return p.output.folder == L"/keep"; }},
        {"overwrite unknown asks", "<overwrite_option>Skip</overwrite_option>",
         [](CBatchParams& p) { p.overwrite_option = 3; }, [](const CBatchParams& p) { return p.overwrite_option == 0; }},
        {"flag attribute of another word kept", "<sort ascending=\"maybe\">size</sort>", none,
         [](const CBatchParams& p) { return p.ascending && p.sort == 3; }},
        {"flag text not a number kept", "<remove_processed>yes</remove_processed>",
         [](CBatchParams& p) { p.remove_processed = true; }, [](const CBatchParams& p) { return p.remove_processed; }},
        {"thumb_type other word is small", "<thumb_type>huge</thumb_type>", [](CBatchParams& p) { p.thumb_type = 2; },
         [](const CBatchParams& p) { return p.thumb_type == 0; }},
        {"resize NaN keeps the default", "<basic_edit><resize enable=\"true\"><resolution>nan</resolution></resize></basic_edit>",
         none, [](const CBatchParams& p) { return p.basic_edit.resize_enable && p.basic_edit.resize.resolution == 96.0; }},
    };
    // Each row starts from a new record, so rows can be added or reordered freely. A failed check
    // prints its label and the remaining rows still run.
    for (const ReadRow& row : rows) {
        CBatchParams p;
        row.before(p);
        ReadText(p, std::string("<batch_settings>") + row.xml + "</batch_settings>", 0);
        EXPECT_TRUE(row.check(p)) << row.label;
    }
}

TEST(BatchParamsXml, PresetFormRotationAndMetadata) {
    CBatchParams p;
    p.basic_edit.rotate_flip_enable = true;
    // This record starts with the switch on, so only the read can turn it off. The preset was
    // written with the switch on but rotate and flip at their defaults, and that alone does not
    // bring the switch back.
    CBatchParams back;
    back.basic_edit.rotate_flip_enable = true;
    ReadText(back, Written(p, 1, "znlv_batch_preset"), 1);
    EXPECT_FALSE(back.basic_edit.rotate_flip_enable);

    // In the preset form, flip stands directly under basic_edit without a rotate_flip element, and
    // metadata has no enable attribute. Having a flip keeps the rotation switch on, and having a
    // metadata element turns metadata on.
    ReadText(p, "<p><basic_edit><flip>hori</flip></basic_edit><metadata><title>T</title></metadata></p>", 1);
    EXPECT_TRUE(p.basic_edit.rotate_flip_enable);
    EXPECT_EQ(p.basic_edit.flip, 1);
    EXPECT_TRUE(p.metadata_enable);
    EXPECT_NE(Written(p, 1, "p").find("<metadata>"), std::string::npos);
}

// The limit applies while reading and keeps the first entries in document order, so of t0 to
// t99999 the record holds t0 to t19. The size is asserted first because front and back must not be
// called on an empty list.
TEST(BatchParamsXml, TemplateHistoryKeepsTwentyEntries) {
    std::string xml = "<b><output><filename_list>";
    for (int i = 0; i < 100000; ++i) xml += "<filename>t" + std::to_string(i) + "</filename>";
    xml += "</filename_list></output></b>";
    CBatchParams p;
    ReadText(p, xml, 0);
    ASSERT_EQ(p.output.filename_list.size(), LVCTRL::kMaxFileNameTemplates);
    EXPECT_EQ(p.output.filename_list.front(), L"t0");
    EXPECT_EQ(p.output.filename_list.back(), L"t19");
}

TEST(BatchParamsXml, NumbersKeepTheirPointUnderAGermanLocale) {
    // The locale holds for the whole process, and German writes a decimal comma. Both the read and
    // the write have to run before it is set back, or half of the check would be lost.
    ASSERT_TRUE(setlocale(LC_ALL, "de_DE.UTF-8")) << "de_DE.UTF-8 is missing: run scripts/setup.sh";
    CBatchParams p;
    ReadText(p, kRichEditing, 0);
    const std::string written = Written(p, 0);
    // Set back before the checks, so that tests running later in the same process do not inherit
    // the comma.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(p.basic_edit.resize.resolution, 72.5);
    EXPECT_EQ(p.basic_edit.resize.value, 12.25);
    EXPECT_NE(written.find("72.5"), std::string::npos) << written;
    EXPECT_EQ(written.find("72,5"), std::string::npos) << written;
}

// The dialog and the preset differ in every field that is checked, so each expectation shows which
// side won. Mode, file name template and the rotation switch come from the preset; the template
// history and the sort order stay the dialog's. The switch goes off but the stored rotate value of
// 2 remains.
TEST(BatchParamsCopy, AssignFromPresetTakesWhatAPresetSwitchesOn) {
    CBatchParams dialog;
    dialog.output.format.file_type = 2;
    dialog.basic_edit.rotate = 2;
    dialog.basic_edit.rotate_flip_enable = true;
    dialog.output.filename_list = {L"mine"};
    dialog.sort = 3;
    CBatchParams preset;
    preset.mode = 1;
    preset.output.format.file_type = 4;
    preset.output.filename = L"x#";
    preset.output.filename_list = {L"theirs"};
    dialog.AssignFromPreset(preset);
    EXPECT_EQ(dialog.mode, 1);
    EXPECT_EQ(dialog.output.format.file_type, 2);  // the rename mode keeps the format
    EXPECT_EQ(dialog.output.filename, L"x#");
    EXPECT_EQ(dialog.output.filename_list, std::vector<std::wstring>{L"mine"});
    EXPECT_FALSE(dialog.basic_edit.rotate_flip_enable);
    EXPECT_EQ(dialog.basic_edit.rotate, 2);
    EXPECT_EQ(dialog.sort, 3);

    // The same preset is applied again with only its mode changed, so the format moving from 2 to
    // 4 is due to the mode alone.
    preset.mode = 0;
    dialog.AssignFromPreset(preset);
    EXPECT_EQ(dialog.output.format.file_type, 4);

    // CopyTo does take the template history, which AssignFromPreset leaves alone. The copy starts
    // fresh, so its sort of 0 is its own default and not the 3 set on the dialog.
    CBatchParams copy;
    dialog.CopyTo(copy);
    EXPECT_EQ(copy.output.filename_list, std::vector<std::wstring>{L"mine"});
    EXPECT_EQ(copy.sort, 0);  // list settings stay with their record
}

}  // namespace
