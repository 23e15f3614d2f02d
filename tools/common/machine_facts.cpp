#include "common/machine_facts.h"

#include "common/version.h"

#include <cpuid.h>
#include <cstring>
#include <thread>

namespace tools {

namespace {

// The processor's brand string, as CPUID gives it on every system.
std::string CpuModel() {
    if ((unsigned)__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) {
        return "";
    }
    unsigned words[12] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        __cpuid(0x80000002u + leaf, words[4 * leaf], words[4 * leaf + 1], words[4 * leaf + 2],
                words[4 * leaf + 3]);
    }
    std::string brand((const char*)words, sizeof words);
    brand = brand.substr(0, brand.find('\0'));
    const size_t first = brand.find_first_not_of(' ');
    return first == std::string::npos
               ? ""
               : brand.substr(first, brand.find_last_not_of(' ') + 1 - first);
}

// The name of a hypervisor whose signature is known, else "".
std::string KnownHypervisor(const char signature[12]) {
    static const struct {
        const char* signature; // up to its first NUL
        const char* name;
    } known[] = {
        {"KVMKVMKVM", "KVM"},          {"Linux KVM Hv", "KVM"},        {"Microsoft Hv", "Hyper-V"},
        {"VMwareVMware", "VMware"},    {"XenVMMXenVMM", "Xen"},        {"TCGTCGTCGTCG", "QEMU"},
        {" lrpepyh  vr", "Parallels"}, {"VBoxVBoxVBox", "VirtualBox"}, {"bhyve bhyve ", "bhyve"},
        {"ACRNACRNACRN", "ACRN"},      {"QNXQVMBSQG", "QNX"}};
    const std::string text(signature, strnlen(signature, 12));
    for (const auto& entry : known) {
        if (text == entry.signature) {
            return entry.name;
        }
    }
    return "";
}

// The signature at a leaf of the hypervisors' range.
void HypervisorSignature(unsigned leaf, char signature[12]) {
    unsigned words[4] = {};
    __cpuid(leaf, words[0], words[1], words[2], words[3]);
    memcpy(signature, &words[1], 12);
}

// What the processor says of a hypervisor beneath it.
VirtualEvidence AskProcessorOfHypervisor() {
    VirtualEvidence evidence;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return evidence;
    }
    evidence.hypervisorBit = (int)(ecx >> 31);
    // Without the bit, leaf 0x40000000 is not a hypervisor's and holds whatever the processor
    // gives for a leaf it lacks.
    if (evidence.hypervisorBit == 1) {
        char signature[12];
        HypervisorSignature(0x40000000u, signature);
        evidence.processorName = HypervisorName(signature);
        // KVM and Xen may show Windows guests Hyper-V's signature, and their own at 0x40000100.
        if (evidence.processorName == "Hyper-V") {
            HypervisorSignature(0x40000100u, signature);
            const std::string beneath = KnownHypervisor(signature);
            if (!beneath.empty() && beneath != "Hyper-V") {
                evidence.processorName = beneath;
            }
        }
    }
    return evidence;
}

// "KVM, as the processor reports", or what of it is known.
std::string VirtualSaid(const MachineFacts& m) {
    std::string said = m.hypervisor;
    if (!m.virtualBy.empty()) {
        said += (said.empty() ? "as " : ", as ") + m.virtualBy +
                (m.virtualBy.find(" and ") == std::string::npos ? " reports" : " report");
    }
    return said;
}

// Windows' virtualisation-based security runs the machine itself under Hyper-V.
bool MaybeHyperVRoot(const MachineFacts& m) {
    return m.virtualBy == "the processor" && m.hypervisor == "Hyper-V";
}

} // namespace

std::string HypervisorName(const char signature[12]) {
    const std::string name = KnownHypervisor(signature);
    if (!name.empty()) {
        return name;
    }
    // An unknown one's bytes are anyone's: only printable ASCII reaches a report.
    std::string text;
    for (size_t i = 0; i < strnlen(signature, 12); ++i) {
        text += signature[i] >= ' ' && signature[i] <= '~' ? signature[i] : '?';
    }
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string VirtualPlatform(const std::string& vendor, const std::string& product) {
    // EC2's bare-metal instances keep the vendor of its virtual ones: "m5.metal", "m7i.metal-24xl".
    if (vendor == "Amazon EC2") {
        return product.find(".metal") == std::string::npos ? vendor : "";
    }
    static const struct {
        const char *vendor, *product; // what each begins with; "" for anything
        const char* name;
    } platforms[] = {{"QEMU", "", "QEMU"},
                     {"", "Standard PC (", "QEMU"},
                     {"VMware", "", "VMware"},
                     {"", "VMware", "VMware"},
                     {"", "VirtualBox", "VirtualBox"},
                     {"innotek", "", "VirtualBox"},
                     {"Microsoft Corporation", "Virtual Machine", "Hyper-V"},
                     {"Xen", "", "Xen"},
                     {"Parallels", "", "Parallels"},
                     {"", "Parallels", "Parallels"},
                     {"", "BHYVE", "bhyve"},
                     {"", "KVM", "KVM"},
                     {"", "OpenStack", "OpenStack"},
                     {"", "Google Compute Engine", "Google Compute Engine"},
                     {"", "Alibaba Cloud ECS", "Alibaba Cloud ECS"}};
    for (const auto& p : platforms) {
        if (vendor.rfind(p.vendor, 0) == 0 && product.rfind(p.product, 0) == 0) {
            return p.name;
        }
    }
    return "";
}

void DecideVirtual(const VirtualEvidence& e, MachineFacts* facts) {
    const bool processor = e.hypervisorBit == 1;
    // A hypervisor may hide its bit, but not the platform its firmware tables name.
    if (e.systemSays == 1) {
        facts->isVirtual = 1;
        facts->hypervisor = processor && !e.processorName.empty() ? e.processorName : e.systemName;
        facts->virtualBy = processor ? "the processor and the system" : "the system";
        return;
    }
    // Hyper-V's and Xen's own root (Windows under virtualisation-based security, Xen's dom0) sees
    // the bit on a machine of its own: there a system that names no virtual platform decides.
    const bool root = e.processorName == "Hyper-V" || e.processorName == "Xen";
    if (processor && !(root && e.systemSays == 0)) {
        facts->isVirtual = 1;
        facts->hypervisor = e.processorName;
        facts->virtualBy = "the processor";
        return;
    }
    facts->isVirtual = e.hypervisorBit == -1 ? -1 : 0;
    facts->hypervisor.clear();
    facts->virtualBy.clear();
}

std::string VirtualCacheCaveat(const MachineFacts& m) {
    if (m.isVirtual != 1) {
        return "";
    }
    const std::string host = "host may keep what the virtual disk serves in its own cache, out "
                             "of readrace's sight, so a run that starts cold here may not start "
                             "cold at the disk";
    if (MaybeHyperVRoot(m)) {
        return "; but the processor reports a hypervisor (Hyper-V): unless it is there for "
               "Windows' virtualisation-based security, this machine is virtual, and its " +
               host;
    }
    const std::string said = VirtualSaid(m);
    return "; but this machine is virtual" + (said.empty() ? "" : " (" + said + ")") + ": its " +
           host;
}

std::string VirtualText(const MachineFacts& m) {
    if (m.isVirtual != 1) {
        return "";
    }
    return "virtual machine" + (m.hypervisor.empty() ? "" : " (" + m.hypervisor + ")");
}

std::string VirtualAnswer(const MachineFacts& m) {
    if (m.isVirtual != 1) {
        return m.isVirtual == 0 ? "no" : "";
    }
    if (MaybeHyperVRoot(m)) {
        return "the processor reports a hypervisor (Hyper-V), as it does under Windows' "
               "virtualisation-based security too";
    }
    const std::string said = VirtualSaid(m);
    return "yes" + (said.empty() ? "" : " (" + said + ")");
}

MachineFacts GatherMachineFacts(const std::string& directory, double ticksPerSecond) {
    MachineFacts facts;
    facts.cpu = CpuModel();
    facts.cores = std::thread::hardware_concurrency();
    facts.tscHz = ticksPerSecond;
    facts.version = Version();
    GatherSystemFacts(directory, &facts);
    // A container shares its host's processor and firmware tables, and is not virtual for that.
    VirtualEvidence evidence = AskProcessorOfHypervisor();
    AskSystemOfHypervisor(&evidence);
    DecideVirtual(evidence, &facts);
    return facts;
}

std::string MachineLine(const MachineFacts& m) {
    std::string line;
    auto add = [&line](const std::string& part) {
        if (!part.empty()) {
            line += (line.empty() ? "" : ", ") + part;
        }
    };
    add(m.host);
    add(m.cpu);
    add(m.cores > 0 ? std::to_string(m.cores) + " cores" : "");
    add(m.filesystem + (m.device.empty() ? "" : (m.filesystem.empty() ? "" : " on ") + m.device));
    add(m.kernel);
    add(VirtualText(m));
    add(m.version.empty() ? "" : "readrace " + m.version);
    return line;
}

} // namespace tools
