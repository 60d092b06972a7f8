// fmu_describe VERSION OUT.xml: writes the model description of the block
// linked into this program for FMI VERSION (2 or 3). The build runs it, so the
// description always matches the block the FMU binaries are made of.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fmu/linked_block.h"
#include "fmu/model_description.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "2") != 0 && std::strcmp(argv[1], "3") != 0)) {
        std::fprintf(stderr, "usage: fmu_describe 2|3 OUT.xml\n");
        return 2;
    }
    const DescribeResult described = describeBlock(linkedBlock(), linkedBlockStep());
    if (!described.description) {
        std::fprintf(stderr, "fmu_describe: %s\n", described.error.c_str());
        return 1;
    }
    const FmiVersion version = argv[1][0] == '2' ? FmiVersion::Two : FmiVersion::Three;
    const std::string xml = modelDescriptionXml(*described.description, version);
    std::ofstream out(argv[2], std::ios::binary);
    out << xml;
    out.close();
    if (!out) {
        std::fprintf(stderr, "fmu_describe: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
