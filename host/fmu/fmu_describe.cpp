// fmu_describe VERSION OUT.xml [SOURCE_EPOCH_FILE]: writes the model
// description of the block linked into this program for FMI VERSION (2 or 3),
// dated by the sources' date in SOURCE_EPOCH_FILE (see fmu/fmu_provenance.h;
// undated without it). The build runs it, so the description always matches
// the block the FMU binaries are made of.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fmu/fmu_provenance.h"
#include "fmu/linked_block.h"
#include "fmu/model_description.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 ||
        (std::strcmp(argv[1], "2") != 0 && std::strcmp(argv[1], "3") != 0)) {
        std::fprintf(stderr, "usage: fmu_describe 2|3 OUT.xml [SOURCE_EPOCH_FILE]\n");
        return 2;
    }
    const DescribeResult described = describeBlock(linkedBlock(), linkedBlockStep());
    if (!described.description) {
        std::fprintf(stderr, "fmu_describe: %s\n", described.error.c_str());
        return 1;
    }
    const FmiVersion version = argv[1][0] == '2' ? FmiVersion::Two : FmiVersion::Three;
    const std::optional<std::int64_t> epoch = argc == 4 ? readSourceEpoch(argv[3]) : std::nullopt;
    const std::string xml =
        modelDescriptionXml(*described.description, version, buildProvenance(epoch));
    std::ofstream out(argv[2], std::ios::binary);
    out << xml;
    out.close();
    if (!out) {
        std::fprintf(stderr, "fmu_describe: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
