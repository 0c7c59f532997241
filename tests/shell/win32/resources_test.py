"""What the system's resource functions do not show of the shell's executable:
the string table holds exactly the five values, the manifest nothing but the
common controls 6 dependency, and the program is a windowed one."""
import sys
import xml.etree.ElementTree as ET

import pefile

ASM = "{urn:schemas-microsoft-com:asm.v1}"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


pe = pefile.PE(sys.argv[1])
check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], "Windows subsystem")

tables = []
translations = []
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        tables += [(t.LangID, dict(t.entries)) for t in info.StringTable]
    if info.Key == b"VarFileInfo":
        translations += [v.entry for v in info.Var]
check(tables == [(b"000004b0", {
    b"CompanyName": b"brisen",
    b"FileDescription": b"Orvel Agent",
    b"FileVersion": b"0.1.6",
    b"ProductName": b"Orvel Agent",
    b"ProductVersion": b"0.1.6",
})], f"one string table with the five values: {tables}")
check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translation: {translations}")

manifests = []
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
        for name in kind.directory.entries:
            for lang in name.directory.entries:
                d = lang.data.struct
                manifests.append(pe.get_data(d.OffsetToData, d.Size))
check(len(manifests) == 1, f"one manifest, not {len(manifests)}")
root = ET.fromstring(manifests[0])
check([c.tag for c in root] == [ASM + "dependency"], f"the manifest holds only a dependency: {[c.tag for c in root]}")
identities = root.findall(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
check([i.attrib for i in identities] == [{
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}], f"the common controls 6 dependency: {[i.attrib for i in identities]}")

for f in failures:
    print("not as expected:", f)
sys.exit(1 if failures else 0)
