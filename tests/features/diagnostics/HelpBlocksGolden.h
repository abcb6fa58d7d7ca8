/*
 * Holds the expected help text of the diagnostics options as raw string literals, which a test
 * compares with the generated help character by character. Each text starts right after the
 * opening parenthesis, so its first character is the dash of the option, and it ends with an empty
 * line. An argument in parentheses is required and one in brackets is optional. Empty lines
 * between sections hold nothing, while blank lines inside an Arguments table are filled with
 * blanks, so an editor that strips line ends breaks the match. The constants are inline, so every
 * source file that includes them shares one object.
 */
#pragma once

#include <string>

namespace DiagnosticsTest
{

// The help blocks of the diagnostics options, whole. Lines keep their trailing blanks: the
// tables pad every cell to its column.
inline const std::string SelfTestHelp = R"GOLDEN(-self_test (action) [mode]

    Description                                                                
   ----------------------------------------------------------------------------
    Execute a drive self test routine on the selected drive. Note: self tests  
    can take several minutes to complete.                                      

    Arguments                                                                
   --------------------------------------------------------------------------
    (action)    -  (Required) Specify the type of self_test to run, or       
                   request status. Supported actions are: short, extended,   
                   conveyance, and status.                                   
                                                                             
                                                                             
    [mode]      -  (Optional) Used to specify mode of the self_test.         
                   Available options are offline and captive. Default is     
                   offline.                                                  
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -self_test short                                            

)GOLDEN";

// The text column of the Description is 75 characters wide. The first sentence here is exactly 75
// long, so its line ends at the full stop without a trailing blank, while the shorter lines below
// are filled up to the same width. Each step begins on a line of its own even where the line
// before has room left, so these breaks belong to the description and don't come from wrapping.
// Adding one character to the first sentence would push its last word to the next line.
inline const std::string EnduranceAnalyzerHelp = R"GOLDEN(-endurance_analyzer [reset]

    Description                                                                
   ----------------------------------------------------------------------------
    Run the endurance analyzer calculation to determine drives life expectancy.
    Follow these steps to run the Endurance Analyzer:                          
    Step 1: Reset Timed Workload SMART Attributes using [reset] option.        
    Step 2: Install the SSD into a test system if it is not already.           
    Step 3: Apply minimum 60 minute workload to SSD.                           
    Step 4: Compute expected life span using -endurance_analyzer.              

    Arguments                                                                
   --------------------------------------------------------------------------
    [reset]    -  (Optional) Specify 'reset' to reset the necessary SMART    
                  attributes to run a new Endurance Analyzer calculation.    
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -endurance_analyzer reset                                   
    -drive_index 1 -endurance_analyzer                                         

)GOLDEN";

// All four values share one argument cell, so the blank lines between them are padded rows of that
// cell, and one such row follows the last value where the other blocks have two. The name is 29
// characters long and takes the same gap as any other, which leaves 37 characters for the text.
// That is why it wraps so early: "log for write commands. Log is reset" takes 36, and "once" has
// to move to the next line.
inline const std::string LatencyTrackingHelp = R"GOLDEN(-latency_tracking [enable|disable|reads|writes]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the Latency tracking status. Optional parameter is used to         
    enable/disable and parse Latency Tracking information.                     

    Arguments                                                                
   --------------------------------------------------------------------------
    [enable|disable|reads|writes]    -  (Optional)                           
                                                                             
                                        enable - Turn on latency tracking    
                                        capability.                          
                                                                             
                                        disable - Turn off latency tracking  
                                        capability.                          
                                                                             
                                        reads - Parse the latency tracking   
                                        log for read commands. Log is reset  
                                        once parsed.                         
                                                                             
                                        writes - Parse the latency tracking  
                                        log for write commands. Log is reset 
                                        once parsed.                         
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -latency_tracking                                           
    -drive_index 1 -latency_tracking enable                                    
    -drive_index 1 -latency_tracking reads                                     
    -drive_index 1 -latency_tracking writes                                    

)GOLDEN";

// The longest name, "[log address]" with 13 characters, sets the name column for all four
// arguments, so the dashes line up and shorter names get more blanks. This leaves 53 characters
// for the text. "GPL address. Value must be a decimal integer literal." fills them exactly and is
// the one line of this table that has no trailing blank. Renaming the longest argument would
// therefore shift and rewrap the text of the other three as well.
inline const std::string ReadGplHelp = R"GOLDEN(-read_gpl (filename) [log address] [page #] [sectors]

    Description                                                                
   ----------------------------------------------------------------------------
    Read the general purpose log binary and save it to the given filename.     

    Arguments                                                                
   --------------------------------------------------------------------------
    (filename)       -  (Required) Name of the file to save the GPL binary   
                        data to.                                             
                                                                             
                                                                             
    [log address]    -  (Optional) Address of the GPL to read. Value must be 
                        a decimal integer literal. Default = 0.              
                                                                             
                                                                             
    [page #]         -  (Optional) Log page to start reading at. Value must  
                        be a decimal integer literal. Default = 0.           
                                                                             
                                                                             
    [sectors]        -  (Optional) Number of sectors to read from the given  
                        GPL address. Value must be a decimal integer literal.
                        Default = 1.                                         
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -read_gpl supporttedGPL.bin 0 0 1                           

)GOLDEN";

// The name "(filename)" leaves 56 characters for the text beside it. "(Required) Name of the file
// to save the Assert Log" takes 50, and a blank with "binary" would make 57, one too many, so
// "binary" starts the second line. The blocks of the other logs use the same sentence but break it
// elsewhere, because their log names are shorter. Copying one block and replacing the name is
// therefore not enough; the break has to be worked out again.
inline const std::string ReadAssertLogHelp = R"GOLDEN(-read_assertlog (filename)

    Description                                                                
   ----------------------------------------------------------------------------
    Read the Assert Log binary and save it to the given filename.              

    Arguments                                                                
   --------------------------------------------------------------------------
    (filename)    -  (Required) Name of the file to save the Assert Log      
                     binary data to.                                         
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -read_assertlog assertlog_binary.bin                        

)GOLDEN";

// With "Event" one letter shorter than "Assert", the first line of the argument text comes to
// exactly 56 characters including "binary". It fills the column, so no blank follows it and only
// "data to." is left for the second line. A wrap that broke a line already at equal length, and
// not just above it, would fail on this block first, which makes it a useful boundary case.
inline const std::string ReadEventLogHelp = R"GOLDEN(-read_eventlog (filename)

    Description                                                                
   ----------------------------------------------------------------------------
    Read the Event Log binary and save it to the given filename.               

    Arguments                                                                
   --------------------------------------------------------------------------
    (filename)    -  (Required) Name of the file to save the Event Log binary
                     data to.                                                
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -read_eventlog eventlog_binary.bin                          

)GOLDEN";

// "NLog" is short enough for "binary data" to stay on the first line, which again comes to exactly
// 56 characters, and "to." stands alone on the second. The padding after "to." still runs to the
// full column, and two padded rows follow as in the other file options. The Description sentence
// fits one line here, so it is simply filled with blanks to 75 characters.
inline const std::string ReadNlogHelp = R"GOLDEN(-read_nlog (filename)

    Description                                                                
   ----------------------------------------------------------------------------
    Read the NLog binary and save it to the given filename.                    

    Arguments                                                                
   --------------------------------------------------------------------------
    (filename)    -  (Required) Name of the file to save the NLog binary data
                     to.                                                     
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    -drive_index 1 -read_nlog nlog_binary.bin                                  

)GOLDEN";

} // namespace DiagnosticsTest
