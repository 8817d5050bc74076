// Damaged copies of an inverse-model file with IP, its summary sections included, read by the
// menu command: the counts of copies refused, loaded whole and loaded damaged. What a read
// keeps is its model caches, the survey counts, and what the summary readers restore.
#include "inverse_model_text.h"
#include "text_mutations.h"
#include "ui/shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/script.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class Inverse_Model_Mutation_Test : public Shell_Test {
protected:
    std::string path;

    bool Read(const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        Unload_Script();
        return Data_set->inv_file_read == 1;
    }

    static std::string File(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    std::string Digest() const
    {
        const Data_Set& d = *Data_set;
        std::string s = File(d.model_cache_file) + File(d.data_cache_file);
        char b[256];
        auto add = [&](const char* format, auto... values) {
            std::snprintf(b, sizeof b, format, values...);
            s += b;
        };
        const int32_t cells = d.Model_grid.nmodel_blocks;
        add("%d %d %d %d\n", d.mdata, cells, d.nitcount_inv, d.Data_ip.typeip);
        const Sens_Reso& r = d.Sens_reso;
        add("sens %d %d %.9g\n", r.sens_reso_done, r.sens_vol_infor, r.sens_reso_average);
        Sens_Reso& rw = const_cast<Sens_Reso&>(r);
        for (int32_t k = 0; k < cells && r.sens_reso_done; ++k)
            add("%.9g %.9g\n", rw.sens_reso()[k], rw.sens_reso_vol()[k]);
        add("reso %d\n", r.reso_read);
        for (int32_t k = 0; k < cells && r.reso_read; ++k) add("%.9g %.9g\n", rw.reso_values()[k], rw.reso_vol()[k]);
        const LCurve_Settings& l = d.LCurve;
        add("lcurve %d %d\n", l.lcurve_table_read, l.npts);
        for (int32_t k = 0; k < l.npts && k < 128; ++k)
            add("%.9g %.9g %.9g %.9g %.9g %.9g\n", l.points[0][k], l.points[1][k], l.points[2][k], l.points[3][k],
                l.points[4][k], l.points[5][k]);
        for (int32_t k = 0; k < 40; ++k) add("%.9g ", l.damp_fac_read[k]);
        const LS_Method& ls = d.LS_method;
        add("\nref %d %.9g %.9g set %.9g %.9g %d %d %d %.9g\n", ls.use_reference_model, ls.refmodel, ls.ip_refmodel,
            ls.al_inc, ls.wsdamp, ls.dataconstr, ls.modelconstr, ls.sequential_ip, d.ip_user_set);
        for (float t : d.Model_grid.topo_removal) add("%.9g ", t);
        return s;
    }
};

TEST_F(Inverse_Model_Mutation_Test, DamagedCopiesOfAFileWithItsSummaryAreCounted)
{
    path = (root / "damaged.inv").string();
    Inverse_File_Shape shape;
    shape.ip = true;
    const std::string text = Inverse_File_Text(shape);
    ASSERT_TRUE(Read(text));
    const std::string intact = Digest();
    const std::vector<Text_Mutation> copies = Text_Mutations(text, 2, 150);
    const Mutation_Counts counts = Count_Mutations(copies, intact, [&](const std::string& t, std::string& digest) {
        if (!Read(t)) return false;
        digest = Digest();
        // A summary table the reader says is damaged and leaves unused is a change said.
        for (const auto& box : Message_Box_Transcript())
            if (box.caption == "File format error" && box.text.find("It is not used.") != std::string::npos)
                digest = Said_Mark + digest;
        return true;
    });
    Print_Mutation_Counts("inverse-model reader", copies.size(), counts);
}

} // namespace
